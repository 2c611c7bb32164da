for (var i = 0; i < 5; i++) {
  switch (i) {
    case 1:
      continue;
    case 3:
      trace("three");
      break;
    default:
      trace(i);
  }
}
