// Saving and loading object trees: the object record of CObject (state, names, file names and every
// property that differs from a fresh object of the class), the container record of CArray that
// follows it, the order in which a root object is loaded and finished, and the old class names.
#pragma once

#include <cstdint>

class CUnit;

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

// While a scope lives, the loader's one reference to a value it read may become the reference of the
// property that stores it: the store takes the unit itself where it would store a copy of a value
// that somebody else holds. Once stored, the unit counts two holders, so a second store copies it.
class CLoadedValueHandOver {
public:
    explicit CLoadedValueHandOver(CUnit* unit);
    ~CLoadedValueHandOver();
    CLoadedValueHandOver(const CLoadedValueHandOver&) = delete;
    CLoadedValueHandOver& operator=(const CLoadedValueHandOver&) = delete;

private:
    CUnit* previous_;
};
// The references to the unit that a store may take over: 1 for the handed-over unit, else 0.
int32_t HandedOverReferences(const CUnit* unit);
