function area(w, h = 2) {
  return w * h;
}
trace(area(3));
trace(area(3, 4));
