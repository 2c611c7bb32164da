// Content archives: one file carrying many named entries, each stored plainly (mode 0),
// zlib-compressed with one zero byte appended before compression (mode 1), or compressed and then
// XORed with the archive key (mode 2). The entries' data comes first, then seven tables, then a
// 40-byte trailer of ten little-endian 32-bit words:
//   0-6  offsets of the entry-offset, mode, stored-size, uncompressed-size, third-text, face-name
//        and entry-name tables, counted from the archive's first byte
//   7    entry count
//   8    size of the whole archive including the trailer
//   9    version 20071210
// Number tables hold variable-length integers, text tables counted texts masked with the text mask.
#pragma once

#include <cstdint>
#include <memory>

#include "core/file.h"
#include "core/string_list.h"
#include "core/vector.h"

class CObject;

constexpr int32_t kArchiveTrailerSize = 40;

class CArchiveFile {
public:
    bool open = false;          // the directory has been read
    CFile file{2};              // the archive file or sub-file
    uint32_t trailer[10] = {};
    CStringList entryNames;
    CStringList faceNames;      // "" for entries of no face
    CStringList thirdTexts;     // always ""
    CStringList sourcePaths;    // when writing: the file each entry takes its bytes from
    CVector uncompressedSizes;  // 32-bit
    CVector storedSizes;        // 32-bit
    CVector modes;              // 32-bit: 0 stored, 1 zlib, 2 zlib then scrambled
    CVector offsets;            // 32-bit, from the archive's first byte
    CVector nameIndex;          // 32-bit hash slots over the folded names: entry index + 1, 0 empty

    CArchiveFile() = default;
    ~CArchiveFile();
    CArchiveFile(const CArchiveFile&) = delete;
    CArchiveFile& operator=(const CArchiveFile&) = delete;

    int32_t Count() const { return entryNames.count; }

    bool Open(const char* name);      // a program-wide archive in the program folder
    bool OpenPath(const char* name);  // any file by name
    bool ReadDirectory();
    void Close();

    // Case-insensitive, "\" and "/" alike; with a face, an entry of that face first.
    int32_t FindEntry(const char* name, const char* face) const;
    bool OpenEntry(CFile& into, int32_t i);
    bool ExtractToStream(CByteStream& stream, int32_t i);
    bool ExtractToMemory(CFile& into, int32_t i);
    bool ExtractAll(const char* folder);

    void AddEntry(const char* name, const char* sourcePath, const char* face, int32_t mode);
    int32_t Write(CFile& out);

private:
    void ClearDirectory();
    void BuildNameIndex();
    bool ReadStored(CByteStream& stream, int32_t i);  // the stored bytes of entry i, checked
    bool Corrupted();
};

// The three program-wide archives, closed until OpenContentArchives opens them.
CArchiveFile& FacesArchive();
CArchiveFile& ImagesArchive();
CArchiveFile& AddonsArchive();
void OpenContentArchives();

// The open-archive registry: embedded archives of loaded packed projects, searched first by every
// name lookup. Registered archives are owned by the registry.
void RegisterArchive(std::unique_ptr<CArchiveFile> archive);
void RegisterArchive(CArchiveFile* archive);  // takes ownership
void SetArchiveOwner(CArchiveFile* archive, CObject* owner);
void CloseArchiveOfOwner(CObject* owner);
void CloseAllArchives();
bool OpenFromArchives(const char* name, const char* face, CFile& into);
int32_t RegisteredArchiveCount();
