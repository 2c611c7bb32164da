var c = 100;
function outer(a) {
  var c = a;
  var g = function () { return 1; };
  return c + g();
}
trace(outer(5));
trace(c);
