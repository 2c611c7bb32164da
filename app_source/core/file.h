// The program's one file object. A name may denote an entry of a content archive or carry one of
// the prefixes "face:", "image:", "plate:" and "addon:"; other names are taken relative to a base
// folder. A file can also be a window onto a stretch of another open file (a sub-file: archive
// entries and embedded archives) or live wholly in memory (memory mode).
//
// Reads never leave the file: bytes that are not there read as zeros and set `overrun`.
// Every failure is reported according to the report mode chosen at construction:
// 0 silent, 1 message output, 2 error report.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"
#include "core/paths.h"

class CFile {
public:
    CFilePath path;        // full path; for a prefixed name the name without its prefix until a folder is chosen
    CFilePath baseFolder;  // folder for relative names; empty until first needed
    int handle = -1;       // open descriptor, -1 when closed
    int32_t size = 0;      // bytes of the file, the sub-file or the memory content
    int32_t position = 0;  // relative to the sub-file's start for a sub-file
    bool subFile = false;  // the handle belongs to another file (an archive) and is never closed here
    bool ownsSharedHandle = false;  // a sub-file that was given a handle of its own to close
    int32_t subBase = 0;   // offset of the sub-file's first byte in the shared file
    bool memoryMode = false;
    CByteStream memory;      // the content in memory mode
    CByteStream readBuffer;  // scratch for Take and the masked texts outside memory mode
    CString errorText;       // the message being composed
    int32_t reportMode;
    bool overrun = false;  // a read went past the end, or a number or text in the file ran past it

    explicit CFile(int32_t mode = 2);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    void Close();
    // Closes a file that was written; a failing close is reported as a failed write.
    bool CloseWritten();

    // Opening and creating.
    void ResolvePath(const char* name);
    bool OpenRead(const char* name);
    bool Open(const char* name);
    bool Create(const char* name);
    bool OpenFolder(const char* name);
    const char* BaseFolder();
    void AttachSubFile(int shared, int32_t baseOffset, int32_t subSize);
    void AttachMemory(const void* bytes, int32_t n);
    bool IsOpen() const { return handle >= 0 || memoryMode; }

    // Positioning and size.
    int32_t Seek(int32_t distance, int method);
    int32_t SeekTo(int32_t p) { return Seek(p, 0); }
    int32_t SeekToEnd() { return Seek(0, 2); }
    int32_t Rewind() { return Seek(0, 0); }
    int32_t Tell() const { return position; }
    bool AtEnd() const { return position >= size; }
    int32_t Remaining() const { return size - position; }
    int32_t GetSize(bool refresh);
    void SetSize(int32_t n);

    // Reading and writing.
    bool Read(void* buffer, int32_t n);
    bool Write(const void* buffer, int32_t n);
    const uint8_t* Take(int32_t n);
    bool FlushMemory();
    bool SaveMemoryAs(const char* name);  // never through a symbolic link at the name

    // Typed access.
    bool WriteByte(uint8_t b);
    uint8_t ReadByte();
    bool WriteU16(uint32_t v);
    uint32_t ReadU16();
    bool WriteU32(uint32_t v);
    uint32_t ReadU32();
    bool WriteU32BE(uint32_t v);
    uint32_t ReadU32BE();
    uint32_t ReadU16BE();
    bool WriteU24BE(uint32_t v);
    float ReadFloat();
    bool WriteBlock(const CByteStream& stream);

    // Variable-length integers (7-bit groups, most significant first, 1 to 4 bytes) and texts
    // stored as a byte count and the bytes XORed with the text mask.
    bool WriteVarUInt(int32_t v);
    uint32_t ReadVarUInt();
    bool WriteMaskedString(const char* s);
    const char* ReadMaskedString();

    // Whole files.
    const char* ReadText(const char* name);
    uint8_t* ReadAll(const char* name, int32_t& outSize);
    bool ReadLine(CString& out);

    void ReportError();

private:
    int OpenPath();  // the resolved path, read-only: 1 open, 0 not there, -1 failed and reported
    bool FailWithSystem(const char* action);
    bool FailWithPath(const char* action);
    bool SizeFromSystem();
};

int32_t FileSizeOf(const char* name);
bool WriteWholeFile(const char* name, const void* data, int32_t n);

// The largest file the formats can describe; larger ones are refused.
constexpr int64_t kMaxFileSize = 0x7FFFFFFF;
// The largest script or text file read whole into a text; a larger one is refused ("File too large").
constexpr int64_t kMaxTextFileSize = int64_t{64} << 20;
