var o = {key: 1, other: 2};
var k = "key";
trace(o[k]);
trace(o["other"]);
trace(o[k] + o["other"]);
