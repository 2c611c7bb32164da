// Devices, FIFOs and folders are no script files: an include of one is refused at once.
#include /dev/zero
trace("after the include")
var s = loadString("/dev/urandom")
trace(s)
var t = loadString("/")
trace(t)
