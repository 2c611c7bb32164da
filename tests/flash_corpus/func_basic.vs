function add(a, b) {
  return a + b;
}
trace(add(2, 3));
function noReturn() {
  var x = 1;
}
trace(noReturn());
function greet(name) {
  trace("hi " + name);
}
greet("bob");
