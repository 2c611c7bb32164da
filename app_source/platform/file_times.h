// When a file was made: its birth time where the file system keeps one, else the last change of its
// status (the nearest the system offers).
#pragma once

#include <cstdint>

// Seconds since 1970; false when the file or folder cannot be read.
bool FileBirthTime(const char* path, int64_t* seconds);
