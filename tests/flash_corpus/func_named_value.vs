var twice = function doubled(a) { return a * 2; }
trace(twice(3));
var fact = function factorial(n) { if (n <= 1) return 1; return n * fact(n - 1); };
trace(fact(5));
var ops = {inc: function plusOne(x) { return x + 1; }, n: 4};
trace(ops.inc(ops.n));
var list = [function first(x) { return x - 1; }];
var g = list[0];
trace(g(10));
