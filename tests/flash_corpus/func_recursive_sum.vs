function sum(a, i) {
  if (i >= a.length) return 0;
  return a[i] + sum(a, i + 1);
}
trace(sum([1, 2, 3, 4], 0));
