class Pair {
  var first;
  var second;
  function Pair(a, b) {
    first = a;
    second = b;
  }
  function text() {
    return first + "/" + second;
  }
}
var p = new Pair("a", "b");
trace(p.text());
var q = new Pair(1, 2);
trace(q.text());
trace(p.text());
