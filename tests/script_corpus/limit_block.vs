// A block of plain statements is counted too: the sixth statement ends the run at max_iterations 5.
trace(1)
trace(2)
trace(3)
trace(4)
trace(5)
trace(6)
trace("never")
