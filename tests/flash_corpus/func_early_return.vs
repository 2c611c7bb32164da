function sign(n) {
  if (n < 0) return -1;
  if (n == 0) return 0;
  return 1;
}
trace(sign(-5));
trace(sign(0));
trace(sign(8));
