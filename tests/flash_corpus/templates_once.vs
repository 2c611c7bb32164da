var calls = 0;
var list = [1, 2, 3];
function getList() { calls++; return list; }
getList().removeValue(2);
trace(calls);
trace(list);
for (var k in list) trace(k);
