var a = [3, 1, 2];
a.sort();
trace(a);
var b = ["pear", "apple", "fig"];
b.sort();
trace(b);
