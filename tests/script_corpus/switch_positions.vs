// A loop before a later case must not move where the switch jumps.
function pick(v) {
  switch (v) {
    case 1:
      for (var j = 0; j < 2; j++) trace("loop " + j)
      trace("one")
      break
    case 2:
      trace("two")
      break
    case 3:
      for (var q in {a: 1}) trace("key " + q)
      trace("three")
      break
    default:
      trace("other")
  }
}
pick(1)
pick(2)
pick(3)
pick(4)
