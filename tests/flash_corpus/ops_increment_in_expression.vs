var i = 1;
var a = i++;
a += 10;
trace(a);
trace(i);
var b = ++i * 2;
trace(b);
