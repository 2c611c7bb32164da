class Calc {
  var base = 10;
  function add(n) { return base + n; }
  function addTwice(n) { return add(add(n)); }
}
var c = new Calc();
trace(c.addTwice(1));
