var start = Date.now()
var total = 0
for (var i = 0; i < 500; i++) {
  for (var j = 0; j < 500; j++) {
    total = total + (i * j) % 7 - j / 3
  }
}
print(Date.now() - start)
