var s = "tab\there";
trace(s.length);
var q = "say \"hi\"";
trace(q);
trace("a" + newline.length);
