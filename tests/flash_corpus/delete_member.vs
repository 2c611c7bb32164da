var o = {a: 1};
delete o.a;
trace("kept");
