function fact(n) {
  if (n <= 1) return 1;
  return n * fact(n - 1);
}
trace(fact(5));
function fib(n) {
  return n < 2 ? n : fib(n - 1) + fib(n - 2);
}
trace(fib(10));
