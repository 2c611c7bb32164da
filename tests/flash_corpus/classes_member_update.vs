class Acc {
  var total = 0;
  function add(v) {
    total += v;
    return total;
  }
}
var a = new Acc();
a.add(5);
trace(a.add(6));
