var i = 100;
function loop() {
  var s = 0;
  for (var i = 0; i < 3; i++) s += i;
  return s;
}
trace(loop());
trace(i);
