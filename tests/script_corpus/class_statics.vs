// Static variables and functions of a class, used through the class name in the script that declares it.
class Tally {
  static var count:int = 1
  static var label = "tally"
  static function bump(by) {
    count += by
    return count
  }
  function report() {
    trace(label + " " + count)
  }
}
trace(Tally.count)
Tally.count = 5
trace(Tally.count)
trace(Tally.bump(2))
Tally.label = "renamed"
var t = new Tally()
t.report()
trace(t.count)
