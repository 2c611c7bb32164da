var o = {a: 1};
trace(o.parent);
trace(o.missing);
trace(o.a);
