stopAllSound();
trace("silent");
