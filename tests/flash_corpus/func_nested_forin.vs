function pairs(a, b) {
  var n = 0;
  for (var i in a) {
    for (var j in b) {
      n++;
      if (n == 3) return n * 100;
    }
  }
  return n;
}
trace(pairs({x: 1, y: 2}, {p: 1, q: 2}) + 1);
