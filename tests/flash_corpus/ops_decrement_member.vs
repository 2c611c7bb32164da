var o = {n: 5};
o.n--;
trace(o.n);
var v = o.n--;
trace(v);
trace(o.n);
var w = --o.n;
trace(w);
