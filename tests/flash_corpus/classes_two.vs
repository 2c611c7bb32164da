class Dog {
  function speak() { return "woof"; }
}
class Cat {
  function speak() { return "meow"; }
}
var d = new Dog();
var c = new Cat();
trace(d.speak() + " " + c.speak());
