function two(a, b) { return a }
two(1, 2, 3)
