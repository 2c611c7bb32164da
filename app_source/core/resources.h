// The program's built-in resources of type "Binary": byte blocks found by numeric id (the default
// palette 140, pictures of page controls). Each is part of the program; nothing is read from files.
#pragma once

#include <cstdint>

// The bytes of a resource and their count; null when there is none with that id (or it is hidden).
const uint8_t* FindBinaryResource(int32_t id, int32_t* size);
// Adds or replaces a resource; the bytes must live as long as the program.
void RegisterBinaryResource(int32_t id, const uint8_t* bytes, int32_t size);
// Makes a resource unfindable (tests of what happens without it) or findable again.
void HideBinaryResource(int32_t id, bool hidden);

// The id of the default palette: 768 bytes, red, green, blue for each of 256 entries.
constexpr int32_t kDefaultPaletteResource = 140;
