var a = [1, 2];
a.clear();
a.push(9);
trace(a);
