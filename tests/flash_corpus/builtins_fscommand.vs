// ruffle-warn: Unhandled FSCommand: quit
fscommand("quit", "");
trace("after");
