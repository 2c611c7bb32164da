function name(n) {
  switch (n) {
    case 1:
      return "one";
    case 2:
      return "two";
    default:
      return "many";
  }
}
trace(name(1));
trace(name(2));
trace(name(9));
var v = 3;
switch (v) {
  case 1:
    trace("a");
    break;
  case 3:
    trace("c");
  case 4:
    trace("fall");
    break;
  case 5:
    trace("e");
}
switch (v) {
  case 7:
    trace("no");
}
trace("end");
