function range(a, b = 1, c = 2) { return a }
range()
