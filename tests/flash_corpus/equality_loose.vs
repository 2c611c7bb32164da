trace(1 == "1");
trace(null == undefined);
trace(0 == false);
trace("" == 0);
trace(1 === 1);
trace("a" === "a");
