// Script classes: constructor chains through super(), members, overrides, getters and setters.
class Animal {
  var name = "animal"
  var legs = 4
  function Animal(n) {
    trace("Animal(" + n + ")")
    name = n
  }
  function describe() {
    return name + " with " + legs + " legs"
  }
  function sound() {
    return "..."
  }
}
class Bird extends Animal {
  function Bird(n) {
    super(n + " the bird")
    legs = 2
    trace("Bird()")
  }
  override function sound() {
    return "tweet after " + super.sound()
  }
}
class Parrot extends Bird {
  function Parrot() {
    super("polly")
    trace("Parrot()")
  }
  override function sound() {
    return "hello, and " + super.sound()
  }
}
var p = new Parrot()
trace(p.describe())
trace(p.sound())
var a = new Animal("cat")
trace(a.sound())

class Temperature {
  var celsius = 0
  function get fahrenheit() {
    return celsius * 9 / 5 + 32
  }
  function set fahrenheit(f) {
    celsius = (f - 32) * 5 / 9
  }
}
var t = new Temperature()
t.fahrenheit = 212
trace(t.celsius)
trace(t.fahrenheit)

class Plain {
  var value = 1
}
var q = new Plain()
trace("plain value " + q.value)

class Counter {
  var count = 0
  function add() {
    count++
    return count
  }
}
var c = new Counter()
for (var i = 0; i < 5; i++) c.add()
trace("counted " + c.count)

class Meter {
  var raw = 10
  function get reading() { return raw }
  function set reading(v) { raw = v }
}
class DoubledMeter extends Meter {
  override function get reading() { return super.reading * 2 }
}
var meter = new DoubledMeter()
trace("overridden getter " + meter.reading)
meter.reading = 4
trace("inherited setter " + meter.raw)
