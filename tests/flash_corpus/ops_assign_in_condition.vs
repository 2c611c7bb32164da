var x;
if ((x = 5) > 3) trace(x);
var y = 0;
var z = (y = 2) + 1;
trace(y);
trace(z);
