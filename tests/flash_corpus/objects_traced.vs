var o = {a: 1};
trace(o);
trace("done");
