var a = [5];
var s = 0;
for each (var v in a) s += v;
trace(s);
