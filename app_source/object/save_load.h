// Saving and loading object trees: the object record of CObject (state, names, file names and every
// property that differs from a fresh object of the class), the container record of CArray that
// follows it, the order in which a root object is loaded and finished, and the old class names.
#pragma once

#include <cstdint>

// The program-wide window-positions byte: while clear, "window_rect" is neither saved nor taken
// from files older than 20070101. Set from the option window_positions by every document load and
// save.
bool WindowPositionsEnabled();
void SetWindowPositionsEnabled(bool on);
// Reads the option window_positions (Options, default 0) into the byte.
void ReadWindowPositionsOption();

// The class name that replaces an old one in files of the version, in one shared buffer valid until
// the next call; the name itself when nothing replaces it (null stays null).
const char* MapOldClassName(const char* name, uint32_t version);
