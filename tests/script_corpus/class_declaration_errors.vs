// Every message of the class declarations; the script does not run afterwards.
class Shape {
  function area(w) { return 0 }
  function name() { return "shape" }
  function get size() { return 1 }
}
class Square extends Shape {
  function area(w) { return w * w }
  override function name(extra) { return "square" }
  function get size() { return 2 }
  function get broken(v) { return v }
  function set other() { }
}
trace("never runs")
