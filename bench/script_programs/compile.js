// Builds the source of 2,000 small functions (not timed), then compiles it.
var source = ""
for (var i = 0; i < 2000; i++) {
  source += "function f" + i + "(a, b) {\n  var c = a * " + i + " + b\n  return c - 1\n}\n"
}
var start = Date.now()
var compiled = new Function(source)
print(Date.now() - start)
