class Plain {
  var v = 7;
  function value() { return v; }
}
var p = new Plain();
trace(p.value());
