var v = 10;
switch (v) {
  case 1:
    trace("one");
  case 2:
    trace("two");
}
trace("after");
