var i = 0;
for (; i < 3; ) {
  trace(i);
  i++;
}
for (;;) {
  i++;
  if (i > 5) break;
}
trace(i);
