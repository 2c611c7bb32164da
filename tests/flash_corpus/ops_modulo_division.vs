trace(17 % 5);
trace(-17 % 5);
trace(10 / 4);
trace(9 / 3);
trace(2.5 * 4);
trace(0.5 + 0.25);
