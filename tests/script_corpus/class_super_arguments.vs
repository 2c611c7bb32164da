class Vehicle {
  function Vehicle(wheels) {
    trace("wheels " + wheels)
  }
}
class Bike extends Vehicle {
  function Bike() {
    super()
  }
}
var b = new Bike()
