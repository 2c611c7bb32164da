var a = [1, 2, 3, 4, 5];
while (a.length > 2) {
  trace(a.removeAt(0));
}
trace(a);
