// Constants shared by every file this build writes and reads. Changing one makes every existing
// content archive and object file of the build unreadable, so they are fixed once here.
#pragma once

#include <cstdint>

// Byte XORed into every byte of the counted texts in archive tables and object-file string tables.
constexpr uint8_t kTextMask = 0x5A;

// Key of the scrambled (mode 2) archive entries; only its first character takes part.
constexpr const char kArchiveKey[] = "Vorp";

// Version word written at the end of content archives and object files.
constexpr uint32_t kArchiveVersion = 20071210;
constexpr uint32_t kObjectFileVersion = 20071210;
