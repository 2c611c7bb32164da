function outer(a, b) {
  var c = a + b;
  function inner(x) { return x * 2; }
  return inner(c) + a;
}
trace(outer(1, 2));
