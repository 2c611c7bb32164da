var a = ["x", "y", "x"];
trace(a.findValue("x"));
trace(a.findLastValue("x"));
trace(a.findValue("q"));
