trace(later(2));
function later(x) { return x * 10; }
