function f(a, b, c, d, e) {
  return a + "" + b + c + d + e;
}
trace(f(1, 2, 3, 4, 5));
trace(f("a", "b", "c", "d", "e"));
