var t = true;
var f = false;
trace(t && f);
trace(t || f);
trace(!t);
trace(!f);
var n = 0;
function bump() { n = n + 1; return true; }
var r = bump() && bump();
trace(n);
