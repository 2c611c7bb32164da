function find(a, v) {
  for (var i = 0; i < a.length; i++) {
    if (a[i] == v) return i;
  }
  return -1;
}
trace(find([5, 6, 7], 7));
trace(find([5, 6, 7], 1));
