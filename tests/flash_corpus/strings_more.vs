var s = "Hello World";
trace(s.substring(0, 5));
trace(s.charCodeAt(0));
trace(String.fromCharCode(72, 105));
trace(s.split(" ").length);
trace(s.toLowerCase());
