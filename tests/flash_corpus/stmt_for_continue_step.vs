var out = "";
for (var i = 0; i < 6; i++) {
  if (i == 2 || i == 4) continue;
  out += i;
}
trace(out);
