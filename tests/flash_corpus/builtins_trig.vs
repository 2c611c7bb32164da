trace(Math.round(SIN(90) * 1000));
trace(Math.round(COS(0) * 1000));
trace(Math.round(TAN(45) * 1000));
trace(Math.round(ATAN2(1, 1)));
