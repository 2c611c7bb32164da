function nothing() {}
nothing();
trace("ok");
