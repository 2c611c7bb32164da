// Hexadecimal (Unsigned) literals compute what the same values in variables compute.
trace(0x7fffffff * 0x7fffffff)
var a = 0x7fffffff
trace(a * a)
trace(0x0 - 0x1)
var zero = 0x0
var one = 0x1
trace(zero - one)
trace(0x10 * 0x10)
var sixteen = 0x10
trace(sixteen * sixteen)
trace(0xffffffff + 0x1)
var top = 0xffffffff
trace(top + one)
trace((7 | 0) * (6 | 0))
