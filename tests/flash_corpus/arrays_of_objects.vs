var a = [];
for (var i = 0; i < 3; i++) {
  var o = {v: i * 2};
  a.push(o);
}
trace(a[2].v);
trace(a.length);
