function label(t, suffix = "!") {
  return t + suffix;
}
trace(label("hi"));
trace(label("hi", "?"));
