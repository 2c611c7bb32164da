function sub(a, b) { return a - b; }
trace(sub(10, 3));
function cat(a, b, c) { return a + b + c; }
trace(cat("x", "y", "z"));
