function outer(a, b = 4) {
  var helper = function (v) { return v + 1; };
  return helper(a) + b;
}
trace(outer(1));
trace(outer(1, 1));
