trace("abc" == "abc");
trace("abc" != "abd");
trace("a" < "b");
