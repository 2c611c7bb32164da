trace(2 < 10);
trace("2" < 10);
trace(3 > "1");
