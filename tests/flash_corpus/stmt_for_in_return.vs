function firstKey(o) {
  for (var k in o) {
    return k;
  }
  return "none";
}
var o = {only: 1};
trace("key " + firstKey(o));
trace(firstKey({}) + "!");
function has(o, v) {
  for (var k in o) {
    if (o[k] == v) return true;
  }
  return false;
}
var r = has({a: 1, b: 2, c: 3}, 2) ? "yes" : "no";
trace(r);
