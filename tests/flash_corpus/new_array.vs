var a = new Array(3);
trace(a.length);
var b = new Array();
b.push("x");
trace(b);
