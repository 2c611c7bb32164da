var o = {size: 3};
trace(o.getProperty("size"));
