trace(typeof null);
trace(typeof (1 + 1));
trace(typeof "s" + "!");
