// Small file-system services for the editor, the exporters and the interface's script methods:
// copying, renaming and deleting files, moving, copying and recycling lists of files, and splitting
// a path into folder and name. They answer false on failure and report nothing.
#pragma once

#include <cstdint>

class CString;
class CStringList;

// Copies a file, replacing an existing target.
bool CopyFileTo(const char* source, const char* target);
// Renames or moves a file.
bool RenameFile(const char* oldName, const char* newName);

// For each listed name: its file name placed in folder is deleted when it exists. The result is
// the success of the last deletion tried; false when no listed file existed.
bool DeleteListedFiles(const char* folder, const CStringList& list);

enum class ShellOperation : uint8_t { kMove, kCopy, kDelete };

// The listed names that exist in folder are moved or copied into target (a folder, or for a single
// file its new path; existing files are replaced without asking), or deleted into the trash.
// True when the operation succeeded for every file.
bool ShellFileOperation(const char* folder, const CStringList& list, const char* target, ShellOperation operation);
bool ShellMoveFiles(const char* folder, const CStringList& list, const char* target);
bool ShellCopyFiles(const char* folder, const CStringList& list, const char* target);
bool ShellDeleteFiles(const char* folder, const CStringList& list);
// (The same for a container whose items' texts are the names: object/array_file_ops.h.)

// Splits a path at its last separator after the first character: folder out gets the part before
// it, name out the part after it. Without such a separator the folder is empty and the name is the
// whole path. Either output may be null.
void SplitPath(CString* folderOut, CString* nameOut, const char* path);
