trace(1 / 3);
trace(2 / 3);
trace(10 / 3);
