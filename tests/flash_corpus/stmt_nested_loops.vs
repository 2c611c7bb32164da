for (var i = 0; i < 3; i++) {
  for (var j = 0; j < 3; j++) {
    if (j == i) continue;
    if (j > 1) break;
    trace(i + "," + j);
  }
}
