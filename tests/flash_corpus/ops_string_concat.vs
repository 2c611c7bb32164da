var s = "ab";
s = s + "cd";
trace(s);
trace("n=" + 5);
trace(1 + 2 + "x");
trace("x" + 1 + 2);
s += "!";
trace(s);
trace(s.length);
