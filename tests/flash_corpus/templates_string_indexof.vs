trace("hello".indexOf("l"));
var s = "banana";
trace(s.lastIndexOf("a"));
