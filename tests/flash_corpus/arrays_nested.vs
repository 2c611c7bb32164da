var inner1 = [1, 2];
var inner2 = [3, 4];
var m = [inner1, inner2];
trace(m[1][0]);
m[0][1] = 7;
trace(m[0]);
var list = [5, 6];
var o = {list: list};
trace(o.list[1]);
