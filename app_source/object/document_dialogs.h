// The save and open dialogs of the documents (on the dialogs of platform/file_dialog.h), which
// remember the last path chosen for each description for the rest of the run, and the folder chooser.
#pragma once

class CStringList;

// Results live in one 1024-byte buffer per dialog, valid until that dialog runs again; null when
// cancelled.
const char* SaveFileDialog(const char* verb, const char* startPath, const char* description, const char* extension);
const char* OpenFileDialog(const char* text, const char* description);
bool OpenFilesDialog(CStringList& list, const char* text, const char* description);
// The folder chooser; null when cancelled.
const char* BrowseForFolder(const char* title);
// Forgets the remembered paths of both dialogs (tests).
void ForgetDialogFolders();
