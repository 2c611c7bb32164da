{
  var b = 4;
  trace(b);
}
trace(b + 1);
