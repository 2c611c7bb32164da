var c = true;
var o = c ? {a: 1} : {b: 2};
trace(o.a);
var p = !c ? {a: 1} : {b: 2};
trace(p.b);
var t = c ? {k: c ? "kc" : "kn", j: 2} : {k: "no"};
trace(t.k + t.j);
var r = c ? [1] : [2, 3];
trace(r.length);
r = !c ? [1] : [2, 3];
trace(r[1]);
trace(c ? {v: "then"}.v : "else");
var w = {a: 1,
  b: [2,
    3],
  c: {d: 4
  }
};
trace(w.a + w.b[1] + w.c.d);
var list = [
  "x",
  "y"
];
trace(list.length);
var grid = [[1, 2]
  , [3, 4]];
trace(grid[1][0]);
var m = {f: function(a) { return a + 1; }, g: function() { return "g"; }};
trace(m.f(2));
trace(m.g());
var ops = {
  add: function(a, b) {
    return a + b;
  },
  n: 5
};
trace(ops.add(ops.n, 2));
var fs = [function(x) { return x * 2; }, function(x) { return x * 3; }];
var f1 = fs[1];
trace(f1(4));
var q = {parent: 1, other: 2};
trace(q.parent + q.other);
q.parent = 7;
trace(q.parent);
trace({parent: "lit"}.parent);
