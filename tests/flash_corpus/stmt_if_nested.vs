var a = 1;
var b = 2;
if (a == 1) {
  if (b == 3) {
    trace("x");
  } else {
    trace("y");
  }
} else {
  trace("z");
}
