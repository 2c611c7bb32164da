var i = 0;
while (i < 5) {
  trace(i);
  i++;
}
var s = 0;
var k = 10;
while (k > 0) { s += k; k -= 3; }
trace(s);
