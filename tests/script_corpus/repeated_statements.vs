// Statements that run again and again, while what they name changes between the runs: globals that
// come into being, recursion through the same statements, members of other kinds of objects, setters
// and typed members, with blocks whose object is replaced, functions replaced, keys with calls.
for (var i = 0; i < 3; i++) {
  trace("later: " + later)
  if (i == 1) later = "now there"
}
function f(n) {
  var r = 0
  for (var k = 0; k < 3; k++) {
    r = r + n * k
    if (k == 1 && n > 0) r = r + f(n - 1)
  }
  return r
}
trace(f(3))
class Box {
  var v = 1
  var typed:Number = 2
  function get twice() { return v * 2 }
  function set twice(x) { trace("set twice " + x); v = x / 2 }
}
var b = new Box()
for (var j = 0; j < 3; j++) {
  b.v = b.v + 1
  b.twice = b.twice + 2
  b.typed = b.typed + "1"
  trace(b.v + " " + b.twice + " " + b.typed)
}
var o = {a: 1}
for (var j2 = 0; j2 < 3; j2++) {
  with (o) { a = a + 1 }
  if (j2 == 1) o = {a: 10}
  trace(o.a)
}
class A { function who() { return "A" } }
class B extends A { override function who() { return "B" } }
var list = [new A(), new B(), new A()]
for (var n = 0; n < 3; n++) trace(list[n].who())
var o1 = {x: 1}
var o2 = {y: 2, x: 3}
var o3 = {y: 4}
var o4 = {x: "last"}
var objs = [o1, o2, o3, o4]
for (var n2 = 0; n2 < 4; n2++) trace(objs[n2].x)
var step = 0
function next() { step++; return step }
var arr = []
for (var n3 = 0; n3 < 2; n3++) arr[next()] = next() * 10
trace(arr)
function greet() { return "hello" }
for (var n4 = 0; n4 < 3; n4++) {
  trace(greet())
  if (n4 == 0) greet = function() { return "changed" }
}
function outer() {
  var inner = 1
  for (var n5 = 0; n5 < 2; n5++) {
    trace(inner + shared)
    inner = inner + 1
  }
}
var shared = 10
outer()
shared = "s"
outer()
// A local variable that changes from a number to a text and a Boolean between runs of the same statements.
function show(x) { return x }
function flip(v) {
  var out = ""
  for (var k = 0; k < 4; k++) {
    if (v < 3) out = out + "<"
    out = out + show(v - 1) + " "
    if (k == 1) v = "7"
    if (k == 2) v = true
  }
  return out
}
trace(flip(2))
// Last, because the error ends the program: a call site that meets an object without the method.
var w = {who: 5}
list[1] = w
for (var n6 = 0; n6 < 3; n6++) trace(list[n6].who())
