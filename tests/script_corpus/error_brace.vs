function f() {
  trace(1)
