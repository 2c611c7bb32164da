var o = {n: 2};
o.double = function () { return this.n * 2; };
trace(o.double());
o.n = 5;
trace(o.double());
