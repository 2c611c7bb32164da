// The rows a declaring array starts with, for a derived class that declares them in one table with
// rows of its own instead of letting the array part declare them first.
#pragma once

#include <cstdint>

#include "object/object.h"

// How many rows a declaring array starts with.
constexpr int32_t kArrayDeclaredRows = 3;
// Those rows, in order, as the array part declares them.
const CNewPropertyRow* DeclaredArrayRows();
// Tells the array part that an object declared DeclaredArrayRows() from index `first` on.
void DeclaredArrayRowsAt(int32_t first);
