var n = 3;
while (n-- > 0) trace(n);
trace(n);
