class Box {
  var w = 0;
  var h = 0;
  function Box(a, b) {
    w = a;
    h = b;
  }
  function scaled(f, g) {
    var sw = w * f;
    var sh = h * g;
    return sw + "x" + sh;
  }
}
var b = new Box(2, 3);
trace(b.scaled(10, 100));
