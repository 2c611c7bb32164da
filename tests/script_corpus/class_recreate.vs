class Node {
  function Node() {
    trace("constructing Node")
    var child = new Node()
    trace("never")
  }
}
var n = new Node()
