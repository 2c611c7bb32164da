trace(null);
trace(undefined);
var u;
trace(u);
trace(true);
trace(false);
trace("");
trace(0);
trace(-0.5);
