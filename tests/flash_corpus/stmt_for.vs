for (var i = 0; i < 4; i++) {
  trace(i);
}
var total = 0;
for (var j = 10; j > 0; j -= 2) total += j;
trace(total);
