try {
  trace("in try");
} catch (e) {
  trace("never");
} finally {
  trace("in finally");
}
