// The record of a folder listing: the folder, one find record per file found, and a buffer for
// the full path of one entry.
#pragma once

#include <cstdint>

#include "core/paths.h"
#include "core/vector.h"
#include "platform/files.h"

class CFileList {
public:
    CString folder;                              // set by the caller
    CStructArray entries{sizeof(CFindRecord)};   // CFindRecord, one per file found
    CFilePath path;

    CFileList() = default;
    ~CFileList();
    CFileList(const CFileList&) = delete;
    CFileList& operator=(const CFileList&) = delete;

    int32_t Count() const { return entries.count; }
    const CFindRecord& Entry(int32_t i) const { return *static_cast<const CFindRecord*>(entries.At(i)); }

    // Appends a record for every file the pattern (a folder path with wildcards) matches; true when
    // the listing holds any entry afterwards.
    bool FindFiles(const char* pattern);
    // The name of entry i placed in the listing's folder; valid until the next call.
    const char* FullPath(int32_t i);
};
