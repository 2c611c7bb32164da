var total = 0
var text = ""
for (var i = 0; i < 1000000; i++) {
  total = total + Math.floor(Math.sqrt(i) * Math.sin(i)) % 7 + i * 3 - i / 2
  if (i % 10 == 0) {
    if (i % 1000 == 0) text = ""
    text = text + "ab"
  }
}
