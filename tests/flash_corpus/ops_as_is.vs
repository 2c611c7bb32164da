var a = [1, 2];
var b = a as Array;
trace(b);
var o = {};
var c = o as Array;
trace(c);
trace(a is Array);
trace(3 <> 4);
