case 3:
trace("never")
