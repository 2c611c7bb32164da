function Collector() {
  this.items = []
  this.total = 0
}
Collector.prototype.add = function (v) {
  this.items[this.items.length] = v
  this.total = this.total + v
}
var start = Date.now()
var collector = new Collector()
for (var i = 0; i < 100000; i++) {
  collector.add(i)
}
print(Date.now() - start)
