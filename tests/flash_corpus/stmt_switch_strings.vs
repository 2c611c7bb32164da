var words = ["red", "green", "blue", "pink"];
for (var i = 0; i < words.length; i++) {
  switch (words[i]) {
    case "red":
      trace("warm");
      break;
    case "green":
    case "blue":
      trace("cool");
      break;
    default:
      trace("unknown");
  }
}
