var d = new Array();
trace(d instanceof Array);
trace(d instanceof Object);
var o = new Object();
trace(o instanceof Array);
