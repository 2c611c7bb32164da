function pos(n) { return n > 0; }
trace(pos(2) ? "p" : "n");
trace(pos(-2) ? "p" : "n");
var v = pos(1) ? (pos(0) ? 1 : 2) : 3;
trace(v);
