var o = {k: undefined};
trace("k" in o);
trace("z" in o);
