var a = [1, 2, 3];
trace(a.removeValue(9));
trace(a);
trace(a.removeLastValue(9));
