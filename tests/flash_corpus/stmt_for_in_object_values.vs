var o = {n: 4};
var total = 0;
for (var k in o) total += o[k];
trace(total);
