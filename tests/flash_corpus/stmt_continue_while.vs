var x = 0;
var n = 0;
while (n < 6) {
  n++;
  if (n % 3 == 0) continue;
  x += n;
}
trace(x);
