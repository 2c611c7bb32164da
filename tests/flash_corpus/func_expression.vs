var sq = function (x) { return x * x; };
trace(sq(4));
var obj = {};
obj.twice = function (v) { return v * 2; };
trace(obj.twice(21));
