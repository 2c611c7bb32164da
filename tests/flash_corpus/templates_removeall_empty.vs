var a = [2, 2, 2];
a.removeAll(2);
trace(a.length);
var b = [];
b.removeAll(1);
trace(b.length);
