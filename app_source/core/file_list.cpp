/*
 * Collects find records through a callback that receives the list itself as its context. Earlier
 * entries stay, and full paths are built in one buffer that each valid request overwrites.
 */
#include "core/file_list.h"

CFileList::~CFileList() {
    folder.Empty();
    entries.Free();
    path.Empty();
}

bool CFileList::FindFiles(const char* pattern) {
    CFilePath native(pattern);
    native.NormalizeSeparators();
    SysFindFiles(
        native.data,
        [](const CFindRecord& record, void* context) { static_cast<CFileList*>(context)->entries.Add(&record); },
        this);
    return entries.count > 0;
}

const char* CFileList::FullPath(int32_t i) {
    if (i < 0 || i >= entries.count) return "";
    path = Entry(i).name;
    path.MoveToFolder(folder.data);
    return path.data;
}
