var n = 5;
var s = String(n) + String(n);
trace(s);
trace(Number("3") * 2);
trace(Number(true));
trace(int("12") + 1);
