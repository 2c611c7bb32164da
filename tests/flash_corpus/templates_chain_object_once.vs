var n = 0;
var data = [4, 5, 6];
function list() { n++; return data; }
trace(list().indexOf(5));
trace(list().lastIndexOf(6));
trace(n);
