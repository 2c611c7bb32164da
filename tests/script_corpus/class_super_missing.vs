class Lonely {
  function talk() {
    return super.talk()
  }
}
var l = new Lonely()
trace(l.talk())
