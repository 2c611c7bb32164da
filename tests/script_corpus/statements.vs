// Every statement kind of the language, one after the other.
var total = 0
for (var i = 0; i < 5; i++) {
  if (i == 1) continue
  if (i == 4) break
  total += i
}
trace("for: " + total)

var n = 0
while (n < 3) n++
trace("while: " + n)

for (;;) {
  n--
  if (n == 0) break
}
trace("empty condition: " + n)

var o = {first: 1, second: "two"}
for (var key in o) trace("in: " + key)
for each (var value in o) trace("each: " + value)
var list = [10, 20, 30]
var sum = 0
for each (var item in list) sum += item
trace("sum: " + sum)

if (sum > 50) trace("big") else trace("small")
if (sum < 10) {
  trace("tiny")
} else if (sum == 60) {
  trace("sixty")
} else {
  trace("other")
}

switch (2) {
  case 1:
    trace("case 1")
    break
  case 2:
    trace("case 2")
  case 3:
    trace("falls into case 3")
    break
  default:
    trace("default")
}
switch ("none") {
  case "a":
    trace("a")
}
switch (7) {
  default:
    trace("default first")
  case 7:
    trace("seven after default")
}

with (o) {
  trace("with: " + second)
}

try {
  trace("try runs")
} catch (e) {
  trace("catch never runs")
} finally {
  trace("finally runs")
}

function square(x) {
  return x * x
}
trace("function: " + square(7))

var k = 0
while (true) {
  k++
  if (k < 3) continue
  break
}
trace("continue in while: " + k)
