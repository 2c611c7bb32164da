// Class names taken from the language's vocabulary are refused by the class compiler with two messages.
class void {}
trace("never runs")
