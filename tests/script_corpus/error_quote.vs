var a = 1
  var s = "open string
var b = 2
