function f(a, b = 5) {
  return a + b;
}
trace(f(1));
trace(f(1, 2));
function g(s = "x") { return s + s; }
trace(g());
trace(g("y"));
