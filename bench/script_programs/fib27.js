function fib(n) {
  if (n < 2) return n
  return fib(n - 1) + fib(n - 2)
}
var start = Date.now()
var result = fib(27)
print(Date.now() - start)
