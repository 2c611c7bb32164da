function kind(v) {
  var r = "";
  switch (v) {
    case "a":
      r = "letter";
      break;
    case 1:
      r = "number";
      break;
    default:
      r = "other";
  }
  return r;
}
trace(kind("a"));
trace(kind(1));
trace(kind(null));
