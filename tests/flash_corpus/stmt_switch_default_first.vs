var v = 2;
switch (v) {
  default:
    trace("default");
    break;
  case 2:
    trace("two");
    break;
}
v = 9;
switch (v) {
  default:
    trace("default");
    break;
  case 2:
    trace("two");
    break;
}
switch ("2") {
  case 2:
    trace("loose");
    break;
}
