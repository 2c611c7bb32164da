trace(Math.max(3, 9));
trace(Math.min(3, 9));
trace(Math.floor(-2.5));
trace(Math.ceil(2.1));
trace(Math.abs(-4));
trace(Math.sqrt(16));
trace(Math.pow(2, 10));
trace(Math.round(2.5));
