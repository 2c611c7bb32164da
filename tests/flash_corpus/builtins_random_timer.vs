var r = random(10);
trace(r >= 0 && r < 10);
var t = getTimer();
trace(t >= 0);
