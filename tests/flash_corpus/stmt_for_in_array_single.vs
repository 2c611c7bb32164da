var a = ["only"];
for (var i in a) trace(a[i]);
