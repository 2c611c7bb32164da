var i = 0;
while (true) {
  i++;
  if (i == 2) continue;
  if (i > 5) break;
  trace(i);
}
trace("done " + i);
for (var k = 0; k < 10; k++) {
  if (k % 2 == 0) continue;
  if (k > 7) break;
  trace(k);
}
