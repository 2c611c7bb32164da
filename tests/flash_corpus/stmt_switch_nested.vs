var a = 1;
var b = 2;
switch (a) {
  case 1:
    switch (b) {
      case 2:
        trace("a1 b2");
        break;
      default:
        trace("a1");
    }
    trace("still a1");
    break;
  case 2:
    trace("a2");
}
