var a = 1;
var b = 2;
var c = 3;
var d = 4;
var e = 5;
var f = 6;
trace(a + b + c + d + e + f);
for (var i = 0; i < 2; i++) {
  var g = i * 2;
  trace(g);
}
