function one(a) { return a }
trace("before")
one()
trace("never")
