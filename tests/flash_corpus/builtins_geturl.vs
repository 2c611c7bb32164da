// ruffle-warn: SWF tried to open a URL, but opening URLs is not allowed
getURL("http://example.com/");
trace("after");
