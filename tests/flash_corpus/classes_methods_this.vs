class Counter {
  var n = 0;
  function inc() {
    this.n++;
    return this;
  }
  function total() { return n; }
}
var c = new Counter();
c.inc();
c.inc();
trace(c.total());
var d = new Counter();
trace(d.total());
