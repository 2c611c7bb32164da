trace(typeof 1);
trace(typeof "a");
trace(typeof true);
var o = {a: 1};
trace(typeof o);
function f() {}
trace(typeof f);
