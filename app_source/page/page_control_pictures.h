// The built-in pictures of page controls, BINARY resources 101 to 104 (check boxes), 116 to 119
// (radio buttons), 120 and 121 (tree boxes "-" and "+"), 106 (dropdown arrow) and 141 (slider
// opener). Each is loaded once, never counted, and lives for the whole run.
#pragma once

#include <cstdint>

class CUnit;

// Adds the twelve pictures to the program's resources (once).
void RegisterControlPictures();
// The picture of that resource id (null for another id).
CUnit* ControlPicture(int32_t resourceId);
// The ids in the order the page unit loads them at start-up.
int32_t ControlPictureCount();
int32_t ControlPictureId(int32_t index);
