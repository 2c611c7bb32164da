var d = new Array(1, 2, 3);
trace(d);
trace(d.length);
