// Built-in functions as they run inside the program.
trace(int("12") + 1)
trace(int("abc"))
trace(int(7.9))
trace(isNaN("12"))
trace(isNaN("twelve"))
trace(isNaN(null))
trace(isNaN(undefined))
trace(isNaN({}))
trace(RGB(255, 0, 0) == 16711680)
trace(RGB(1, 2, 3))
trace(ATAN2(1, 1))
trace(SIN(90))
trace(COS(180))
trace(int(TAN(45) * 1000 + 0.5))
var inRange = true
for (var i = 0; i < 200; i++) {
  var r = random(10)
  if (r < 0 || r > 10 || r != int(r)) inRange = false
}
trace("random in range: " + inRange)
trace(loadString("data/text.txt"))
trace(loadString("data/missing.txt"))
