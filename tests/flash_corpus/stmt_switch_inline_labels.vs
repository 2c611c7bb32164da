function pick(x) {
  switch (x) {
    case 1: trace("one"); break;
    case 2: {
      trace("two");
      break;
    }
    case "a:b": trace("text"); break
    case 3: trace("three")
    case 4: { trace("four"); }
    default: trace("other")
  }
}
pick(1);
pick(2);
pick("a:b");
pick(3);
pick(4);
pick(9);
for (var i = 0; i < 4; i++) {
  switch (i) { case 0: continue; case 2: { break; } default: trace("i " + i); }
}
var label = "b";
switch (label) { case "a": trace("is a"); break; case "b": trace("is b"); break; }
