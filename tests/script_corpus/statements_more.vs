// The statements that have no effect at run time, and blocks of packages.
var o = {a: 1, b: 2}
delete o.a
trace("delete keeps the value while running: " + o.a)
import flash.display.Sprite
trace("after import")
package {
  trace("inside a package")
}
interface Shape {
  function area()
}
trace("after an interface")
function nothing() {
  return
}
trace(nothing())
var after = 1
{
  trace("a plain block")
}
