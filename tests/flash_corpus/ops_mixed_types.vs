trace("5" * 2);
trace("5" - 2);
trace("5" + 2);
trace(true + 1);
