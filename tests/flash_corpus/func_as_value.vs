function twice(f, v) { return f(f(v)); }
function inc(x) { return x + 1; }
trace(twice(inc, 5));
