// The script methods of the class "Array", which every container inherits: adding, removing,
// searching, sorting and slicing items, text lists and comma-separated tables in files, the array as
// a frame list, and the editor selection and clipboard on its items.
#pragma once

#include <cstdint>

#include "object/method_table.h"
#include "object/object_forward.h"

// Registers the rows of "Array" for the prototype (the type registry calls it through the class
// descriptor).
void RegisterArrayMethods(CUnit* prototype);

// The rows in registration order (70).
extern const MethodRow kArrayMethods[];
extern const int32_t kArrayMethodCount;

// Asks the page list controls to scroll the selection into view when they next draw; they clear it.
bool ScrollSelectionIntoView();
void SetScrollSelectionIntoView(bool on);
