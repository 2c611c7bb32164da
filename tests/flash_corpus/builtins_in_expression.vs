var x = int(2.5) + int(3.5);
trace(x);
var y = RGB(0, 0, 255) + 1;
trace(y);
trace(Math.round(SIN(30) * 100) / 100);
trace(Math.round(ATAN2(0, -1)));
