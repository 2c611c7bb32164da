var a = ["x", "y"];
if (a.indexOf("y") >= 0) trace("has y");
if (a.indexOf("z") < 0) trace("no z");
