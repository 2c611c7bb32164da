var arr = [4];
for each (var v in arr) {
  trace(v);
}
var sum = 0;
var o = {a: 1, b: 2, c: 3};
for each (var w in o) sum += w;
trace(sum);
