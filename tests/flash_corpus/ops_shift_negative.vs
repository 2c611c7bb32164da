trace(-1 >> 1);
trace(-1 >>> 30);
trace(1 << 31);
