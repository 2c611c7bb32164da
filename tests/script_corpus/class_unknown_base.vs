class Orphan extends Missing {
  var x = 1
}
trace("never")
