// Listeners run from the queue after the program, on the runner's idle steps, never inside dispatchEvent.
function onTimer(e) {
  trace("listener: " + e)
}
function low(e) {
  trace("low priority: " + e.type)
}
function high(e) {
  trace("high priority: " + e.type)
}
var t = new Timer(25, 3)
t.addEventListener(TimerEvent.TIMER, onTimer)
t.start()
var o = new Object()
o.addEventListener("ping", high, false, 1)
o.addEventListener("ping", low)
trace("dispatched: " + o.dispatchEvent(new Event("ping")))
trace("queued, not yet run")
trace(t.running + " " + t.delay + " " + t.repeatCount)
