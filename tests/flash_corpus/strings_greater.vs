trace("b" > "a");
trace("a" < "b");
