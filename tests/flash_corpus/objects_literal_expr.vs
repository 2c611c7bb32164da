var a = 3;
var o = {sum: a + 1, text: "v" + a};
trace(o.sum);
trace(o.text);
