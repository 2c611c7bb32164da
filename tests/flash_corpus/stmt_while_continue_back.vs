var i = 0;
var hits = 0;
while (i < 5) {
  i++;
  if (i == 3) continue;
  hits++;
}
trace(hits);
