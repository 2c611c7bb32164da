class Sized {
  function Sized(width) { }
}
var s = new Sized()
