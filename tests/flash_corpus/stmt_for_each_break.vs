var o = {a: 1, b: 2, c: 3};
var n = 0;
for each (var v in o) {
  n++;
  if (n == 2) break;
}
trace(n);
