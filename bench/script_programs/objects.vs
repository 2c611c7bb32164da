var list = []
for (var i = 0; i < 50000; i++) {
  list[list.length] = {x: i, y: i + 1}
}
trace(list.length)
