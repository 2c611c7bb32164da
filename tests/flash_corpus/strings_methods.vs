var s = "hello";
trace(s.length);
trace(s.charAt(1));
trace(s.substr(1, 3));
trace(s.indexOf("l"));
trace(s.lastIndexOf("l"));
trace(s.split("l"));
trace(s.toUpperCase());
