// Statements that fail to compile are each reported, and nothing runs. An array literal left open
// carries its statement to the end of the text.
var ok = 1
return return
trace("never")
x = [1, 2
