try {
  trace(1)
}
finally {
  trace(2)
}
catch (e) {
}
trace("never")
