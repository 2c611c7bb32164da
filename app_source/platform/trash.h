// Deleting "to the recycle bin": files and folders are moved into the user's trash as the
// freedesktop.org trash layout has them ($XDG_DATA_HOME/Trash, default
// ~/.local/share/Trash), each with its info record naming the original path and the deletion time,
// so that a file manager can put them back.
#pragma once

#include <string>

// Moves the file or folder into the trash; false when it is missing or cannot be moved (then it
// stays where it was).
bool MoveToTrash(const char* path);
// The trash folder used (…/Trash).
std::string TrashFolder();
