var o = {a: 1};
with (o) {
  a = 10;
}
trace(o.a);
