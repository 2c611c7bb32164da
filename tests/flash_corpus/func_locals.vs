function work(a, b, c, d) {
  var e = a + b;
  var f = c + d;
  var g = e * f;
  var h = g - a;
  var i = h + b;
  return i;
}
trace(work(1, 2, 3, 4));
var x = 10;
function shadow() {
  var x = 3;
  return x;
}
trace(shadow());
trace(x);
