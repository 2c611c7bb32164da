// Endless recursion stops at the default max_recursions without harm.
function deeper(n) {
  return deeper(n + 1)
}
deeper(0)
