// What a built-in hands back stays a value of its own after the call: trace gives back its argument.
var x = trace(5)
var other = 7
trace(x)
var s = "a" + trace("b")
trace(s)
trace(trace(2) + trace(3))
