// The file services of core/file_ops.h for a container whose items' texts are the file names.
#pragma once

class CArray;

bool DeleteListedFiles(const char* folder, CArray* list);
bool ShellMoveFiles(const char* folder, CArray* list, const char* target);
bool ShellCopyFiles(const char* folder, CArray* list, const char* target);
bool ShellDeleteFiles(const char* folder, CArray* list);
// Shredding is not offered: nothing happens and the answer is false.
bool ShredListedFiles(const char* folder, CArray* list);
