// The object file: the container of every saved object (documents, backups, projector payloads,
// objects kept as settings values). Layout:
//   compressed body   zlib stream of the body, from the container's base offset
//   embedded archive  optional content archive of the files a packed project refers to
//   trailer           44 bytes, eleven little-endian 32-bit words:
//     0 zero, 1 file offset of the embedded archive (0: none), 2 its size, 3 number-table offset
//     in the body, 4 string-table offset, 5 root-record offset (0), 6 zero, 7 base offset of the
//     container in a larger file, 8 body length, 9 compressed length, 10 version
// The body holds the root object's class name (a string index), the object's saved data, the
// number table (count, then 8-byte doubles) and the string table (count, then counted masked
// texts). Body integers are 1 to 4 byte variable-length integers.
#pragma once

#include <cstdint>
#include <vector>

#include "core/archive.h"
#include "core/byte_stream.h"
#include "core/file.h"
#include "core/paths.h"
#include "core/string_list.h"
#include "core/vector.h"

constexpr int32_t kObjectTrailerSize = 44;
constexpr int32_t kReadableVersionCount = 19;
extern const uint32_t kReadableVersions[kReadableVersionCount];

class CObjectFile {
public:
    CFile file{2};          // the file on disk, or its memory while built or read from memory
    CArchiveFile archive;   // the archive assembled when packing
    CByteStream body;       // the uncompressed body; its cursor is the read position
    bool packed = false;    // writing: referenced files go into the archive; reading: it has one
    uint32_t trailer[11] = {};
    CVector numbers;        // doubles
    CStringList strings;
    CFilePath filePath;
    CFilePath folder;       // base of the relative paths stored in the body
    bool failed = false;    // a write could not be stored, or the read found damage

    CObjectFile() = default;
    ~CObjectFile();
    CObjectFile(const CObjectFile&) = delete;
    CObjectFile& operator=(const CObjectFile&) = delete;

    void ReleaseBuffers();
    void SetFileName(const char* path);
    uint32_t Version() const { return trailer[10]; }

    // Writing.
    void InitTrailer();
    void WriteByte(uint8_t b);
    void WriteU32(uint32_t v);
    void WriteBytes(const void* p, int32_t n);
    void WriteMasked(const void* p, int32_t n);
    bool WriteVarUInt(int32_t v);
    void WriteNumber(float x);
    void WriteString(const char* s);
    void WritePath(const char* path);
    // A record prefixed with its length (a variable-length count of the bytes that follow it).
    // OpenRecord keeps room for the longest count; CloseRecord writes the count, or a single 0 for a
    // record that failed. The room a shorter count leaves is taken out in one pass over the body when
    // the outermost open record closes, so nested records cost no more than records side by side.
    void OpenRecord();
    void CloseRecord(bool saved);
    void AddToArchive(const char* path);
    bool Finish();
    bool SaveToDisk(bool create);
    bool SaveToRegistry(const char* key, const char* valueName);

    // Reading.
    bool Open(const char* name);
    bool LoadFromRegistry(const char* key, const char* valueName, int32_t size);
    // Reads the bytes of a whole object file from memory, named for messages; the bytes must stay
    // while the file is read.
    bool OpenMemory(const void* bytes, int32_t size, const char* name);
    bool ReadTrailer(const char* name);
    CArchiveFile* ReadBody();  // the embedded archive or null; `failed` tells a damaged file
    uint8_t ReadByte();
    uint32_t ReadU32();
    void ReadBytes(void* p, int32_t n);
    void ReadMasked(void* p, int32_t n);
    void Skip(int32_t n);
    // Numbers of a body take one to three bytes nearly always (counts and flags one or two, string
    // indexes of a large document three): those are decoded here, the longer ones and the end of the
    // body by the full reader.
    uint32_t ReadVarUInt() {
        const int32_t at = body.cursor;
        if (at >= 0 && at <= body.length - 3) {
            const uint8_t* b = body.data + at;
            if (!(b[0] & 0x80)) {
                body.cursor = at + 1;
                return b[0];
            }
            if (!(b[1] & 0x80)) {
                body.cursor = at + 2;
                return (b[0] & 0x7Fu) << 7 | b[1];
            }
            if (!(b[2] & 0x80)) {
                body.cursor = at + 3;
                return (b[0] & 0x7Fu) << 14 | (b[1] & 0x7Fu) << 7 | b[2];
            }
        }
        return ReadLongVarUInt();
    }
    float ReadNumber();
    // The text of the string-table entry the next index names, or null for an index past the table.
    const char* ReadString() { return TextAt(ReadVarUInt()); }
    // The text of string-table entry i (of the table read last, else as written), null past the table.
    const char* TextAt(uint32_t i) const { return i < textCount_ ? texts_[i] : nullptr; }
    // The number of entries of the string table read last.
    int32_t TextCount() const { return static_cast<int32_t>(textCount_); }
    // Reads n numbers (at most four) in one pass where the body surely holds them; false, reading
    // nothing, near the end of the body or for a number that does not end within four bytes.
    template <int n>
    bool ReadVarUIntsAtOnce(uint32_t (&values)[n]) {
        static_assert(n >= 1 && n <= 4);
        const int32_t at = body.cursor;
        if (at < 0 || at > body.length - 4 * n) return false;
        const uint8_t* b = body.data + at;
#pragma GCC unroll 4
        for (int i = 0; i < n; ++i) {
            b = DecodeVarUInt(b, values[i]);
            if (b == nullptr) return false;
        }
        body.cursor = static_cast<int32_t>(b - body.data);
        return true;
    }
    // The header of a property's record: the texts of its name and class (null for an index past the
    // table) and the length of the record that follows. Where the body has room for the longest header,
    // the three numbers are decoded in one pass; elsewhere they are read one by one.
    struct RecordHeader {
        const char* name;
        const char* className;
        uint32_t length;
    };
    RecordHeader ReadRecordHeader() {
        uint32_t numbers[3];
        if (ReadVarUIntsAtOnce(numbers)) return RecordHeader{TextAt(numbers[0]), TextAt(numbers[1]), numbers[2]};
        RecordHeader header;
        header.name = ReadString();
        header.className = ReadString();
        header.length = ReadVarUInt();
        return header;
    }
    const char* ReadPath();
    // True when a reader went past the body or an index pointed outside a table.
    bool Overrun() const { return body.overrun; }
    // Bytes that may be read past the end of any text ReadString gives, while TextsReadByWords():
    // a reader may compare such a text a word at a time without looking for its end first.
    static constexpr int32_t kTextTailRoom = 32;
    // True when the string table was read from a body (not built by a writer), so that its texts have
    // kTextTailRoom readable bytes after their ends.
    bool TextsReadByWords() const { return textsReadByWords_; }

private:
    uint32_t ReadLongVarUInt();
    // Decodes a number of one to four bytes at b into v and gives the byte after it; null for a number
    // that does not end within four bytes. The caller makes sure four bytes can be read.
    static const uint8_t* DecodeVarUInt(const uint8_t* b, uint32_t& v) {
        if (!(b[0] & 0x80)) {
            v = b[0];
            return b + 1;
        }
        if (!(b[1] & 0x80)) {
            v = (b[0] & 0x7Fu) << 7 | b[1];
            return b + 2;
        }
        if (!(b[2] & 0x80)) {
            v = (b[0] & 0x7Fu) << 14 | (b[1] & 0x7Fu) << 7 | b[2];
            return b + 3;
        }
        if (!(b[3] & 0x80)) {
            v = (b[0] & 0x7Fu) << 21 | (b[1] & 0x7Fu) << 14 | (b[2] & 0x7Fu) << 7 | b[3];
            return b + 4;
        }
        return nullptr;
    }
    struct RecordStart {
        int32_t at;            // where the room for its count begins
        int64_t roomBefore;    // spare room left by the records closed before it opened
    };
    struct SpareRoom {
        int32_t at;
        int32_t size;
    };
    // The texts of the string table read last, unmasked in one block, and the starts of its
    // textCount_ entries (texts_, in textSlots_). A table holds a text for every use of a name, hundreds
    // of thousands in a large document: one block and one pass over it spare a block and a copy for
    // each. The writer's texts are the items of `strings`.
    // The block the body was inflated into (the body borrows it), freed with the buffers.
    uint8_t* bodyBlock_ = nullptr;
    CVector tableBlocks_;
    CVector textSlots_;
    const char* const* texts_ = nullptr;
    uint32_t textCount_ = 0;
    bool textsReadByWords_ = false;
    uint8_t* TableBlock(int32_t size);
    void FreeTableTexts();
    std::vector<RecordStart> openRecords_;
    std::vector<SpareRoom> spareRooms_;
    int64_t spareBytes_ = 0;

    bool CountFits(int32_t v);
    void TakeOutSpareRoom();
    bool Corrupted(const char* name);
    void WriteTables();
    bool CompressBody();
    bool DecompressBody();
    bool ReadTables();
    CArchiveFile* OpenEmbeddedArchive();
};

// Bytes taken for the bodies of object files read since the program started (for tests and
// diagnostics: what a refused body cost).
int64_t ObjectFileBodyBytesTaken();

// Index of a double exactly equal to x, searched from the list's remembered position round to it;
// -1 when absent. After a hit the remembered position is the hit's index minus 1.
int32_t FindRealInList(CVector& list, double x);
