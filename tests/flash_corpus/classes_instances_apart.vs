class Stack {
  var items = [];
  function push(v) { items.push(v); }
  function size() { return items.length; }
}
var a = new Stack();
var b = new Stack();
a.push(1);
a.push(2);
b.push(3);
trace(a.size());
trace(b.size());
