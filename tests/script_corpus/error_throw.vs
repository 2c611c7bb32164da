// throw is a statement word without a statement form of its own: the syntax check refuses it.
try {
  throw "bad"
} catch (e) {
  trace("caught")
}
trace("never runs")
