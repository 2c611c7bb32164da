var o = {k: 3};
var total = 0;
for (var name in o) {
  var n = o[name];
  while (n > 0) {
    total += n;
    n--;
    if (total > 100) break;
  }
}
trace(total);
