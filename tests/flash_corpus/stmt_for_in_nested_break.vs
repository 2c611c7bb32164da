var outer = {a: 1, b: 2};
var inner = {x: 1, y: 2};
var n = 0;
for (var i in outer) {
  for (var j in inner) {
    n++;
    break;
  }
}
trace(n);
