class Spot {
  var x = 0;
  var y = 0;
  function Spot(a, b) {
    x = a;
    y = b;
  }
  function sum() {
    return x + y;
  }
}
var p = new Spot(2, 3);
trace(p.sum());
trace(p.x);
