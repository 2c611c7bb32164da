function a() { trace("a"); }
function b() { trace("b"); }
function c() { trace("c"); }
try {
  a();
} catch (e) {
  b();
} finally {
  c();
}
trace("after");
