function countKeys(o) {
  var n = 0;
  for (var k in o) {
    n++;
    if (n > 5) break;
  }
  return n;
}
trace(countKeys({a: 1, b: 2}) + 10);
function pick(o) {
  for (var k in o) {
    if (k == "b") return "found " + k;
  }
  return "missing";
}
trace("<" + pick({a: 1, b: 2, c: 3}) + ">");
trace(pick({}) + "?");
