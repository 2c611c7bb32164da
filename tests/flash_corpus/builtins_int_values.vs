trace(int(0.9));
trace(int(-0.9));
trace(int(100));
trace(int("7.5"));
