var o = {a: 5, b: 6};
with (o) {
  trace(a + b);
}
