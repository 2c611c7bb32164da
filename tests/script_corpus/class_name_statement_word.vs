// A statement word as a class name is refused by the syntax check, before the class compiler.
class if {}
trace("never runs")
