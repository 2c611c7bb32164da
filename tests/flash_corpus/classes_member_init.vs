class Bag {
  var items = [];
  var label = "bag";
  function add(v) {
    items.push(v);
    return items.length;
  }
}
var a = new Bag();
var b = new Bag();
a.add(1);
a.add(2);
trace(a.items.length);
trace(b.items.length);
trace(b.label);
