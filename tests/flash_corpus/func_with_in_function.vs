function area(r) {
  var o = {w: 3, h: 4};
  with (o) {
    return w * h * r;
  }
}
trace(area(2));
