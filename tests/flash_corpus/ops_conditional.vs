var c = true;
trace(c ? 1 : 2);
c = false;
trace(c ? 1 : 2);
var v = 7;
var s = v > 5 ? "big" : "small";
trace(s);
trace(v < 0 ? "neg" : v == 0 ? "zero" : "pos");
