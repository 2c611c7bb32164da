var a = 0;
trace(!a);
trace(!!a);
trace(!(a == 0));
