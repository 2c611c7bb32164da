class Range {
  var lo = 0;
  var hi = 0;
  function Range(a, b) {
    lo = a;
    hi = b;
  }
  function sum() {
    var s = 0;
    for (var i = lo; i <= hi; i++) s += i;
    return s;
  }
}
trace(new Range(1, 4).sum());
