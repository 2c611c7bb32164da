// super.name as an assignment target runs the overridden setter; += reads the overridden getter first.
class Base {
  var store = 1
  function get v() { return store }
  function set v(x) { trace("base set " + x); store = x }
}
class Kid extends Base {
  override function get v() { return super.v + 100 }
  override function set v(x) {
    trace("kid set " + x)
    super.v = x * 2
    super.v += 1
  }
}
var k = new Kid()
k.v = 5
trace(k.v)
trace(k.store)

class Lone {
  function set w(x) { super.w = x }
}
var lone = new Lone()
lone.w = 3
trace("not reached")
