function count(n) {
  var c = 0;
  while (n > 1) {
    if (n % 2 == 0) n = n / 2;
    else n = 3 * n + 1;
    c++;
  }
  return c;
}
trace(count(6));
trace(count(27));
