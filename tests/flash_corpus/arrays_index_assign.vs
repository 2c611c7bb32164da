var a = [];
a[0] = "a";
a[1] = "b";
a[a.length] = "c";
trace(a);
trace(a.length);
var i = 1;
a[i + 1] = "z";
trace(a);
