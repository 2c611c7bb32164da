var p = {x: 1, y: 2, z: 3};
var seen = 0;
for (var n in p) {
  seen++;
  break;
}
trace(seen);
trace("after");
