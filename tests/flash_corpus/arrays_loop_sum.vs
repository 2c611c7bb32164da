var a = [2, 4, 6, 8];
var s = 0;
for (var i = 0; i < a.length; i++) s += a[i];
trace(s);
