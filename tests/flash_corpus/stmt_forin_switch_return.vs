function classify(o) {
  for (var k in o) {
    switch (o[k]) {
      case 1:
        return "one at " + k;
      default:
        break;
    }
  }
  return "none";
}
trace(classify({a: 1}));
trace(classify({b: 2}) + "!");
