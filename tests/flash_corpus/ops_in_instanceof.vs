var o = {a: 1, b: 2};
trace("a" in o);
trace("c" in o);
var arr = [1, 2];
trace(arr instanceof Array);
trace(o instanceof Array);
