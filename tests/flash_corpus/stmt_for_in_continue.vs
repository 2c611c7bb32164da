var o = {a: 1};
var n = 0;
for (var k in o) {
  n++;
  continue;
}
trace(n);
