// Statements that fail to compile are each reported, and nothing runs.
var ok = 1
x = [1, 2
return return
trace("never")
