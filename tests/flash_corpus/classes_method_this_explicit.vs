class Name {
  var first = "ann";
  function get1() { return this.first; }
  function set1(v) { this.first = v; }
}
var n = new Name();
n.set1("bo");
trace(n.get1());
