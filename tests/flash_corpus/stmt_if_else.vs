var x = 4;
if (x > 3) trace("big");
if (x > 5) trace("bigger");
else trace("not bigger");
if (x == 1) {
  trace("one");
} else if (x == 4) {
  trace("four");
} else {
  trace("other");
}
if (x) { trace("truthy"); }
