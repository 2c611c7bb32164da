trace(int(3.7));
trace(int(-3.7));
trace(String(12) + "!");
trace(Number("42") + 1);
trace(isNaN(5));
trace(isNaN("x"));
