var o = {};
o.inner = {};
o.inner.v = 5;
trace(o.inner.v);
o.inner.v = o.inner.v + 1;
trace(o.inner.v);
