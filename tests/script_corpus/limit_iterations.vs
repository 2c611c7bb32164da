// With max_iterations 50 the endless loop stops after 51 passes.
var passes = 0
while (true) {
  passes++
}
