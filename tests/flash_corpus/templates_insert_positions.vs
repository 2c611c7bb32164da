var a = ["a", "c"];
a.insert(1, "b");
trace(a);
a.insert(0, "start");
trace(a);
a.insert(a.length, "end");
trace(a);
