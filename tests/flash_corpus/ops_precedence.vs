trace(2 + 3 * 4);
trace((2 + 3) * 4);
trace(10 - 4 - 3);
trace(2 * 3 % 4);
trace(1 + 2 == 3);
trace(1 < 2 == true);
