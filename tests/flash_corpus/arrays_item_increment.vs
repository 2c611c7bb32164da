var a = [1, 2, 3];
a[1] += 10;
++a[2];
trace(a);
var o = {n: 1};
o.n++;
o.n *= 3;
trace(o.n);
