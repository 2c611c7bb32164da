class Reader {
  function get level() {
    return super.level
  }
}
var r = new Reader()
trace(r.level)
