// Functions with defaults, rest parameters, values and hoisting.
trace(later(2))
function later(x) {
  return x + 1
}
function add(a, b = 10) {
  return a + b
}
trace(add(1))
trace(add(1, 2))
function gather(first, ...rest) {
  trace("rest has " + rest.length)
  return first
}
trace(gather(1, 2, 3))
trace(gather(1))
if (true) {
  function inner() {
    return "declared in a block"
  }
}
trace(inner())
var twice = function (v) { return v * 2 }
trace(twice(21))
function noValue() {
  var unused = 1
}
trace(noValue())
function early(v) {
  for (var i = 0; i < 10; i++) {
    if (i == v) return "stopped at " + i
  }
  return "ran out"
}
trace(early(3))
trace(early(20))
function fib(n) {
  if (n < 2) return n
  return fib(n - 1) + fib(n - 2)
}
trace(fib(15))
