// The SWF record model: every tag, character definition, style, shape record, matrix and action of an
// exported movie is a CSwfRecord that appends its own bytes to a byte stream. A CSwfMovie is the list of
// top-level records of one file and writes the file; a CSwfSprite is the list of one DefineSprite.
//
// Records come from the pooled allocator and are counted while they live. Character ids come from one
// program-wide 16-bit counter. A value too wide for its field (the 65,536th character, a 65,536th frame,
// an action of 64 KiB) is reported once; the movie that holds it then refuses to write its file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_stream.h"
#include "core/text_string.h"
#include "core/vector.h"

// ---- allocation and live counts ----
void* AllocSwfRecord(size_t size);
// As AllocSwfRecord, without clearing the block: for records whose constructors set every field.
void* AllocSwfRecordUncleared(size_t size);
void FreeSwfRecord(void* record, size_t size);
int64_t SwfLiveRecordCount();
int64_t SwfLiveByteCount();

// ---- character ids ----
// The next character id; the first after a reset is 1. Past 65535 the overflow is reported and 0 answered.
int32_t TakeSwfCharacterId();
void ResetSwfCharacterIds();

// ---- fields too wide ----
// Reports the text through the common error output and counts the overflow; always false.
bool ReportSwfOverflow(const char* text);
// Program-wide number of overflows so far; a movie compares it with the number at its construction.
uint32_t SwfOverflowCount();
// True when v fits an unsigned 16-bit field, else reports "<what> too large for SWF (v, at most 65535)".
bool CheckSwfU16(int64_t v, const char* what);
// Writes a bit count into a 5-bit field, reporting a count above 31.
void WriteSwfBitCount(CByteStream& stream, int32_t nbits);

class CSwfRecord {
public:
    // AllocSwfRecord and FreeSwfRecord.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    CSwfRecord() = default;
    virtual ~CSwfRecord() = default;
    CSwfRecord(const CSwfRecord&) = delete;
    CSwfRecord& operator=(const CSwfRecord&) = delete;

    // Appends the record's bytes; the root writes nothing.
    virtual void Write(CByteStream& stream) { (void)stream; }
    virtual bool IsShowFrame() const { return false; }
    // The character id of a record that defines a character, else 0.
    virtual int32_t GetCharacterId() const { return 0; }

    // Not 0: the list that holds the record does not destroy it.
    int16_t shared = 0;
};

// An ordered list of records; destroying it destroys the records whose shared flag is 0, last first.
class CSwfRecordList {
public:
    CSwfRecordList() = default;
    ~CSwfRecordList() { Clear(); }
    CSwfRecordList(const CSwfRecordList&) = delete;
    CSwfRecordList& operator=(const CSwfRecordList&) = delete;

    void Add(CSwfRecord* record) { records.PushPointer(record); }
    // Makes room for n records in all, so that adding up to that many does not grow the list.
    void Reserve(int32_t n) { records.ReservePointers(n); }
    void Insert(int32_t i, CSwfRecord* record) { records.InsertPointer(i, record); }
    int32_t Count() const { return records.Count(); }
    CSwfRecord* At(int32_t i) const { return static_cast<CSwfRecord*>(records.GetPointer(i)); }
    void WriteAll(CByteStream& stream) const;
    int32_t CountShowFrames() const;
    void Clear();

private:
    CVector records;
};

// The tag header: code × 64 + min(length, 63) as 16 bits, the 32-bit length when it is 63 or more,
// then the body when one is given.
void WriteSwfTagHeader(CByteStream& stream, int32_t code, int32_t length, const CByteStream* body);

// A tag whose body is filled by its maker.
class CSwfTag : public CSwfRecord {
public:
    explicit CSwfTag(int32_t tagCode) : code(tagCode) {}
    void Write(CByteStream& stream) override;

    int32_t code;
    CByteStream body;
};

// A tag that defines a character: the body starts with the new id.
class CSwfCharacterTag : public CSwfTag {
public:
    explicit CSwfCharacterTag(int32_t tagCode);
    int32_t GetCharacterId() const override { return characterId; }

    int32_t characterId;
};

class CSwfShowFrame : public CSwfRecord {
public:
    void Write(CByteStream& stream) override;
    bool IsShowFrame() const override { return true; }
};

// ExportAssets with one character and its linkage name.
class CSwfExportAssets : public CSwfRecord {
public:
    CSwfExportAssets(int32_t id, const char* linkageName);
    void Write(CByteStream& stream) override;

    int32_t characterId;
    CString name;
};

class CSwfMovie : public CSwfRecord {
public:
    // With resetIds the character-id counter starts again at 0; without it the sequence goes on
    // (a component movie written during another export).
    explicit CSwfMovie(bool resetIds);

    void AddRecord(CSwfRecord* record) { list.Add(record); }
    void Write(CByteStream& stream) override { WriteRecords(stream); }
    void WriteRecords(CByteStream& stream) { list.WriteAll(stream); }
    // ShowFrame records in the list, at least 1.
    int32_t CountFrames() const;
    // The whole file in memory: header, then the body (zlib-compressed from version 6). False, after
    // a report, when a field was too wide; out is then empty.
    bool WriteToStream(CByteStream& out, int32_t version, int32_t width, int32_t height, double frameRate);
    // Width and height in twips. False after a report when a field is too wide (nothing is created) or
    // when the file cannot be created, written or closed.
    bool WriteFile(const char* path, int32_t version, int32_t width, int32_t height, double frameRate);

    CSwfRecordList list;
    uint32_t overflowMark;  // overflow count at construction
};

class CSwfSprite : public CSwfRecord {
public:
    CSwfSprite();
    void AddRecord(CSwfRecord* record) { list.Add(record); }
    void Write(CByteStream& stream) override;
    int32_t GetCharacterId() const override { return characterId; }
    // ShowFrame records in the list (0 when there are none).
    int32_t CountFrames() const { return list.CountShowFrames(); }

    int32_t characterId;
    CSwfRecordList list;
};
