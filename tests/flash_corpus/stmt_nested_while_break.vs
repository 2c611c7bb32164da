var i = 0;
var total = 0;
while (i < 4) {
  var j = 0;
  while (true) {
    j++;
    if (j > i) break;
    total += j;
  }
  i++;
}
trace(total);
