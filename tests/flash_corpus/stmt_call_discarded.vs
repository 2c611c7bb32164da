function f() { return 5; }
f();
f();
var o = {};
o.m = function () { return 1; };
o.m();
trace("balanced");
