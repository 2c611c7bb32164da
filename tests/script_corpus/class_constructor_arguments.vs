class Empty {
  var v = 1
}
var e = new Empty()
trace("no arguments: fine")
var f = new Empty(5)
