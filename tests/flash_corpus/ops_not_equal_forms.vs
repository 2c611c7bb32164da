trace(1 != 2);
trace(1 <> 1);
trace("a" !== "a");
trace(null !== undefined);
