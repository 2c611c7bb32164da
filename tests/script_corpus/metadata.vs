// Metadata lines compile and have no effect when run, at the top level, in functions and in classes.
[Event(name="change", type="flash.events.Event")]
trace("after metadata")
function twice(n) {
  [Inline]
  return n * 2
}
trace(twice(4))
class Reading {
  [Bindable]
  var a = 3
  [Deprecated(message="use b")]
  function get b() { return a + 1 }
}
var m = new Reading()
trace(m.a + " " + m.b)
for (var i = 0; i < 2; i++) {
  [Marker]
  trace("pass " + i)
}
