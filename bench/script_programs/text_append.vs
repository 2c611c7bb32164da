var s = ""
var t = "abcdefghijklmnopqrstuvwxy"
for (var i = 0; i < 2000000; i++) s += t
