class Collector {
  var items = []
  var total = 0
  function add(v) {
    items[items.length] = v
    total = total + v
  }
}
var collector = new Collector()
for (var i = 0; i < 100000; i++) {
  collector.add(i)
}
