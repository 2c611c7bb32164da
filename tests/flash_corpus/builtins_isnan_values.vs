trace(isNaN(0));
trace(isNaN(1 + 1));
trace(isNaN(Number("abc")));
