var s = "";
for (var i = 0; i < 5; i++) s += i;
trace(s);
