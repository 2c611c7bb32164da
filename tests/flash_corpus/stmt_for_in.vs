var o = {a: 1};
for (var k in o) {
  trace(k + "=" + o[k]);
}
var count = 0;
var p = {x: 1, y: 2, z: 3};
for (var n in p) count++;
trace(count);
