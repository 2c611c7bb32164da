function a(x) { return x + 1; }
function b(x) { return a(x) * 2; }
function c(x) { return b(a(x)); }
trace(c(1));
