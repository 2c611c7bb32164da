var x = 4;
switch (x * 2) {
  case 6:
    trace("six");
    break;
  case 2 + 6:
    trace("eight");
    break;
}
