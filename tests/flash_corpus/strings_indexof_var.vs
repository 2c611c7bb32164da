var s = "abcabc";
trace(s.indexOf("c"));
trace(s.lastIndexOf("c"));
trace(s.indexOf("z"));
