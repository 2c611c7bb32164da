#include "core/object_file.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/file_constants.h"
#include "core/pool_alloc.h"
#include "core/process.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/settings.h"

const uint32_t kReadableVersions[kReadableVersionCount] = {
    20000711, 20000820, 20020517, 20020629, 20021024, 20030212, 20030214, 20060506, 20060606, 20060618,
    20070101, 20070115, 20070601, 20070721, 20070814, 20071023, 20071112, 20071201, 20071210};

namespace {

constexpr int kRecordRoom = 4;  // the longest variable-length count
constexpr uint32_t kEmbeddedArchiveVersion = 20070101;  // base offset and embedded archive from here on
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kInflateSlack = 64;
// The longest body a document may have. A body takes far less memory than the objects it holds, so
// any document that loads in a sound amount of memory is well below it; a trailer that claims more
// is refused before anything is allocated for it.
constexpr int64_t kMaxBodyBytes = int64_t{256} << 20;
// Bodies from this size on are inflated into large pages, made ahead for up to this many times the
// compressed length (documents inflate to about 4 times theirs).
constexpr int64_t kLargePageBody = int64_t{2} << 20;
constexpr int64_t kMadeAheadRatio = 32;

int64_t g_bodyBytesTaken = 0;

// One decompressor per thread, made at its first use and freed with the thread.
libdeflate_decompressor* BodyDecompressor() {
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    return decompressor.get();
}

int EncodeVarUInt(uint32_t v, uint8_t* b) {
    int n = 0;
    if (v >= 1u << 21) b[n++] = static_cast<uint8_t>(0x80 | (v >> 21));
    if (v >= 1u << 14) b[n++] = static_cast<uint8_t>(0x80 | ((v >> 14) & 0x7F));
    if (v >= 1u << 7) b[n++] = static_cast<uint8_t>(0x80 | ((v >> 7) & 0x7F));
    b[n++] = static_cast<uint8_t>(v & 0x7F);
    return n;
}

// A drive-letter path such as c:/x/y.bmp, from a document made on Windows.
bool IsDrivePath(const CString& p) {
    char c = p.length >= 3 ? static_cast<char>(p.data[0] | 0x20) : 0;
    return c >= 'a' && c <= 'z' && p.data[1] == ':' && (p.data[2] == '/' || p.data[2] == '\\');
}

// Whether the eleven words have the shape every version's trailer has: the two words that are
// always zero, and a version that is a date (YYYYMMDD).
bool LooksLikeTrailer(const uint32_t (&words)[11]) {
    const uint32_t version = words[10];
    const uint32_t year = version / 10000, month = version / 100 % 100, day = version % 100;
    return words[0] == 0 && words[6] == 0 && year >= 1990 && year <= 2999 && month >= 1 && month <= 12 &&
           day >= 1 && day <= 31;
}

}  // namespace

int64_t ObjectFileBodyBytesTaken() { return g_bodyBytesTaken; }

int32_t FindRealInList(CVector& list, double x) {
    int32_t n = list.count;
    if (n <= 0) return -1;
    if (list.hint < 0 || list.hint >= n) list.hint = 0;
    const double* d = list.Doubles();
    int32_t start = list.hint;
    for (int32_t i = start; i < n; ++i) {
        if (d[i] == x) {
            list.hint = i - 1;
            return i;
        }
    }
    for (int32_t i = 0; i < start; ++i) {
        if (d[i] == x) {
            list.hint = i - 1;
            return i;
        }
    }
    return -1;
}

CObjectFile::~CObjectFile() {
    FreeTableTexts();
    ReleaseBuffers();
}

uint8_t* CObjectFile::TableBlock(int32_t size) {
    auto* block = static_cast<uint8_t*>(PoolAllocArgs(size, false));
    tableBlocks_.PushPointer(block);
    return block;
}

void CObjectFile::FreeTableTexts() {
    texts_ = nullptr;
    textCount_ = 0;
    textSlots_.Free();
    for (int32_t i = tableBlocks_.Count() - 1; i >= 0; --i) PoolFree(tableBlocks_.GetPointer(i), 0);
    tableBlocks_.Free();
}

void CObjectFile::ReleaseBuffers() {
    body.Release();
    std::free(bodyBlock_);
    bodyBlock_ = nullptr;
    file.Close();
    file.memory.Release();
    file.readBuffer.Release();
    file.memoryMode = false;
}

void CObjectFile::SetFileName(const char* path) {
    filePath = path != nullptr ? path : "";
    filePath.NormalizeSeparators();
    folder = "";
    filePath.GetFolder(folder);
    folder.NormalizeSeparators();
}

bool CObjectFile::Corrupted(const char* name) {
    failed = true;
    return ReportErrorWithText("Corrupted file: ", name != nullptr ? name : "");
}

// ---------------------------------------------------------------------------------------------
// Writing

void CObjectFile::InitTrailer() {
    textsReadByWords_ = false;
    memset(trailer, 0, sizeof trailer);
    trailer[10] = kObjectFileVersion;
    trailer[5] = 0;
}

void CObjectFile::WriteByte(uint8_t b) { body.AppendBytes(&b, 1); }

void CObjectFile::WriteU32(uint32_t v) { body.WriteUInt32(v); }

void CObjectFile::WriteBytes(const void* p, int32_t n) { body.AppendBytes(p, n); }

void CObjectFile::WriteMasked(const void* p, int32_t n) {
    if (n <= 0) return;
    int32_t at = body.length;
    body.AppendBytes(p, n);
    for (int32_t i = 0; i < n; ++i) body.data[at + i] ^= kTextMask;
}

// Whether v can be written as a variable-length integer; reports when it cannot.
bool CObjectFile::CountFits(int32_t v) {
    if (v < 0) {
        failed = true;
        return ReportError("Cannot compress negative long");
    }
    if (v >= 0x10000000) {
        failed = true;
        return ReportError("Cannot compress long of 28 bits or more");
    }
    return true;
}

bool CObjectFile::WriteVarUInt(int32_t v) {
    if (!CountFits(v)) return false;
    uint8_t b[4];
    body.AppendBytes(b, EncodeVarUInt(static_cast<uint32_t>(v), b));
    return true;
}

void CObjectFile::WriteNumber(float x) {
    double wide = static_cast<double>(x);
    int32_t i = FindRealInList(numbers, wide);
    if (i < 0) i = numbers.PushDouble(wide);
    WriteVarUInt(i);
}

void CObjectFile::WriteString(const char* s) {
    textsReadByWords_ = false;  // the texts a writer adds are copies without room after them
    if (s == nullptr) s = "";
    int32_t i = strings.count > 0 && strcmp(strings.GetAt(0) != nullptr ? strings.GetAt(0) : "", s) == 0
                    ? 0
                    : strings.Add(s);
    // A file may be read where it was written, without a table read from a body.
    texts_ = static_cast<const char* const*>(strings.items.data);
    textCount_ = static_cast<uint32_t>(strings.count);
    WriteVarUInt(i);
}

void CObjectFile::WritePath(const char* path) {
    textsReadByWords_ = false;
    CFilePath stored;
    if (packed) {
        stored = FileNameOf(path);
    } else {
        stored = path != nullptr ? path : "";
        stored.MakeRelative(folder.data);
        stored.ToBackslashes();  // the form documents keep
    }
    const int32_t i = strings.AddUnique(stored.data);
    texts_ = static_cast<const char* const*>(strings.items.data);
    textCount_ = static_cast<uint32_t>(strings.count);
    WriteVarUInt(i);
}

void CObjectFile::OpenRecord() {
    openRecords_.push_back(RecordStart{body.length, spareBytes_});
    body.AppendBytes(nullptr, kRecordRoom);
}

void CObjectFile::CloseRecord(bool saved) {
    if (openRecords_.empty()) return;
    RecordStart start = openRecords_.back();
    openRecords_.pop_back();
    int64_t length = int64_t{body.length} - start.at - kRecordRoom - (spareBytes_ - start.roomBefore);
    uint8_t count[kRecordRoom] = {};
    int n = 1;  // a failed record keeps a single 0 where its count would be
    if (saved)
        n = CountFits(static_cast<int32_t>(length)) ? EncodeVarUInt(static_cast<uint32_t>(length), count) : 0;
    memcpy(body.data + start.at, count, static_cast<size_t>(n));
    if (n < kRecordRoom) {
        spareRooms_.push_back(SpareRoom{start.at + n, kRecordRoom - n});
        spareBytes_ += kRecordRoom - n;
    }
    if (openRecords_.empty()) TakeOutSpareRoom();
}

// Closes up the body over the spare room of every record closed since the last time.
void CObjectFile::TakeOutSpareRoom() {
    if (spareRooms_.empty()) return;
    std::sort(spareRooms_.begin(), spareRooms_.end(),
              [](const SpareRoom& a, const SpareRoom& b) { return a.at < b.at; });
    int32_t to = spareRooms_.front().at;
    for (size_t k = 0; k < spareRooms_.size(); ++k) {
        int32_t from = spareRooms_[k].at + spareRooms_[k].size;
        int32_t end = k + 1 < spareRooms_.size() ? spareRooms_[k + 1].at : body.length;
        memmove(body.data + to, body.data + from, static_cast<size_t>(end - from));
        to += end - from;
    }
    body.SetLength(to);
    body.cursor = body.length;
    spareRooms_.clear();
    spareBytes_ = 0;
}

void CObjectFile::AddToArchive(const char* path) {
    if (!packed) return;
    archive.AddEntry(FileNameOf(path), path, "", 0);
}

void CObjectFile::WriteTables() {
    trailer[3] = static_cast<uint32_t>(body.length);
    WriteVarUInt(numbers.count);
    for (int32_t i = 0; i < numbers.count; ++i) body.WriteDouble(numbers.GetDouble(i));
    trailer[4] = static_cast<uint32_t>(body.length);
    WriteVarUInt(strings.count);
    for (int32_t i = 0; i < strings.count; ++i) {
        const char* s = strings.GetAt(i) != nullptr ? strings.GetAt(i) : "";
        int32_t n = static_cast<int32_t>(strlen(s));
        WriteVarUInt(n);
        WriteMasked(s, n);
    }
}

bool CObjectFile::CompressBody() {
    int64_t room64 = static_cast<int64_t>(body.length) + body.length / 4 + 16;
    if (room64 > kMaxFileSize) {
        failed = true;
        return ReportError("Object too large to save");
    }
    file.memory.Release();
    file.memory.SetLength(static_cast<int32_t>(room64));
    uLongf room = static_cast<uLongf>(room64);
    static const Bytef kNothing = 0;
    int rc = compress(file.memory.data, &room, body.data != nullptr ? body.data : &kNothing,
                      static_cast<uLong>(body.length));
    if (rc != Z_OK) {
        failed = true;
        char* text = MessageBuffer();
        snprintf(text, kMessageBufferSize, "Cannot compress data: zlib error %d (%s)", rc, zError(rc));
        return ReportError(text);
    }
    trailer[8] = static_cast<uint32_t>(body.length);
    trailer[9] = static_cast<uint32_t>(room);
    file.memory.length = static_cast<int32_t>(room);
    file.memory.cursor = file.memory.length;
    file.size = file.memory.length;
    file.position = file.size;
    return true;
}

bool CObjectFile::Finish() {
    file.Close();
    file.memoryMode = true;
    file.subFile = false;
    file.subBase = 0;
    WriteTables();
    if (!CompressBody()) return false;
    if (packed) {
        int32_t a = file.size;
        if (archive.Write(file) < 0) failed = true;
        trailer[1] = static_cast<uint32_t>(a) + trailer[7];
        trailer[2] = static_cast<uint32_t>(file.size - a);
    }
    uint8_t raw[kObjectTrailerSize];
    for (int w = 0; w < 11; ++w) {
        for (int b = 0; b < 4; ++b) raw[4 * w + b] = static_cast<uint8_t>(trailer[w] >> (8 * b));
    }
    file.Write(raw, kObjectTrailerSize);
    return !failed;
}

bool CObjectFile::SaveToDisk(bool create) {
    if (failed) return false;
    int32_t n = file.size;
    bool ok = create ? file.Create(filePath.data) : file.Open(filePath.data);
    if (!ok) return false;
    file.memoryMode = false;
    if (!create && file.SeekToEnd() < 0) {
        file.Close();
        return false;
    }
    file.size = n;
    ok = file.FlushMemory();
    file.Close();
    return ok;
}

bool CObjectFile::SaveToRegistry(const char* key, const char* valueName) {
    if (failed) return false;
    int32_t n = file.size < file.memory.length ? file.size : file.memory.length;
    return SettingsWriteBinary(key, valueName, file.memory.data, static_cast<size_t>(n < 0 ? 0 : n));
}

// ---------------------------------------------------------------------------------------------
// Reading

bool CObjectFile::Open(const char* name) {
    SetFileName(name);
    failed = false;
    if (!file.OpenRead(name)) return false;
    if (file.size < kObjectTrailerSize) return Corrupted(name);
    return ReadTrailer(name);
}

bool CObjectFile::LoadFromRegistry(const char* key, const char* valueName, int32_t size) {
    failed = false;
    SettingValue value;
    bool found = SettingsRead(key, valueName, &value);
    int32_t have = found ? static_cast<int32_t>(value.bytes.size() < static_cast<size_t>(kMaxFileSize)
                                                    ? value.bytes.size()
                                                    : static_cast<size_t>(kMaxFileSize))
                         : 0;
    if (size < 0 || size > have) size = have;
    file.Close();
    file.memory.Release();
    file.memory.AppendBytes(found ? value.bytes.data() : nullptr, size);
    file.memoryMode = true;
    file.size = size;
    file.position = 0;
    file.memory.cursor = 0;
    if (size < kObjectTrailerSize) return Corrupted(valueName);
    return ReadTrailer(valueName);
}

bool CObjectFile::OpenMemory(const void* bytes, int32_t size, const char* name) {
    SetFileName(name);
    failed = false;
    file.Close();
    file.memory.Release();
    file.AttachMemory(bytes, size < 0 ? 0 : size);
    file.path = name;
    file.position = 0;
    file.memory.cursor = 0;
    if (file.size < kObjectTrailerSize) return Corrupted(name);
    return ReadTrailer(name);
}

bool CObjectFile::ReadTrailer(const char* name) {
    uint8_t raw[kObjectTrailerSize];
    if (file.SeekTo(file.size - kObjectTrailerSize) < 0 || !file.Read(raw, kObjectTrailerSize)) return false;
    for (int w = 0; w < 11; ++w) {
        trailer[w] = static_cast<uint32_t>(raw[4 * w]) | static_cast<uint32_t>(raw[4 * w + 1]) << 8 |
                     static_cast<uint32_t>(raw[4 * w + 2]) << 16 | static_cast<uint32_t>(raw[4 * w + 3]) << 24;
    }
    if (trailer[10] == kObjectFileVersion) return true;
    for (int i = kReadableVersionCount - 1; i >= 0; --i) {
        if (trailer[10] == kReadableVersions[i]) return true;
    }
    // Only a trailer of the known shape names a format: the last bytes of a file cut short, or of
    // anything else, are a damaged file.
    if (!LooksLikeTrailer(trailer)) return Corrupted(name);
    snprintf(MessageBuffer(), kMessageBufferSize, "The file format of '%s' is not supported by this version of %s",
             name != nullptr ? name : "", ProductName());
    OutputMessage(MessageBuffer());
    return false;
}

bool CObjectFile::DecompressBody() {
    const char* name = filePath.length > 0 ? filePath.data : file.path.data;
    const int64_t base = Version() >= kEmbeddedArchiveVersion ? trailer[7] : 0;
    const int64_t compressed = trailer[9];
    const int64_t expected = trailer[8];
    const int64_t end = static_cast<int64_t>(file.size) - kObjectTrailerSize;
    // The compressed body lies inside the file, and the root record, the number table and the string
    // table follow one another in the body, each at least as long as its first count.
    if (base + compressed > end || trailer[5] > trailer[3] || trailer[3] >= trailer[4] ||
        static_cast<int64_t>(trailer[4]) >= expected)
        return Corrupted(name);
    // No sound stream of that many compressed bytes inflates to more.
    if (expected > compressed * kMaxInflateRatio + kInflateSlack) return Corrupted(name);
    if (expected > kMaxBodyBytes) {
        failed = true;
        snprintf(MessageBuffer(), kMessageBufferSize,
                 "Cannot load '%s': its contents take %lld bytes, more than the %lld bytes a document may take",
                 name, static_cast<long long>(expected), static_cast<long long>(kMaxBodyBytes));
        return ReportError(MessageBuffer());
    }
    body.Release();
    std::free(bodyBlock_);
    // The body ends in a zero byte after its recorded length. Only what the inflate writes is touched.
    bodyBlock_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(expected) + 1));
    if (bodyBlock_ == nullptr) {
        failed = true;
        snprintf(MessageBuffer(), kMessageBufferSize, "Cannot allocate %lld bytes to load '%s'",
                 static_cast<long long>(expected) + 1, name);
        return ReportError(MessageBuffer());
    }
    g_bodyBytesTaken += expected + 1;
    // A large body is inflated into large pages: touched one 4096-byte page at a time, the fresh pages
    // of a 50 MB body cost several times the inflate. The pages a sound stream of this length fills
    // are made at once; a stream that claims more than that ratio gets the rest as it writes it, so a
    // damaged one costs no more memory than it inflates to.
    if (expected >= kLargePageBody) {
        AdviseLargePages(bodyBlock_, static_cast<size_t>(expected) + 1, false);
        const int64_t likely = std::min(expected + 1, compressed * kMadeAheadRatio);
        if (likely >= kLargePageBody) AdviseLargePages(bodyBlock_, static_cast<size_t>(likely), true);
    }
    CByteStream packedBody;
    packedBody.SetLength(static_cast<int32_t>(compressed));
    if (compressed > 0 && (file.SeekTo(static_cast<int32_t>(base)) < 0 ||
                           !file.Read(packedBody.data, static_cast<int32_t>(compressed)) || file.overrun)) {
        std::free(bodyBlock_);
        bodyBlock_ = nullptr;
        return Corrupted(name);
    }
    // A damaged or cut stream, or one that inflates to any other length than recorded, stops the
    // read where it shows: nothing past it is written.
    size_t inflated = 0;
    libdeflate_decompressor* decompressor = BodyDecompressor();
    static const uint8_t kNothing = 0;
    if (decompressor == nullptr ||
        libdeflate_zlib_decompress_ex(decompressor, compressed > 0 ? packedBody.data : &kNothing,
                                      static_cast<size_t>(compressed), bodyBlock_, static_cast<size_t>(expected),
                                      nullptr, &inflated) != LIBDEFLATE_SUCCESS ||
        inflated != static_cast<size_t>(expected)) {
        std::free(bodyBlock_);
        bodyBlock_ = nullptr;
        return Corrupted(name);
    }
    bodyBlock_[expected] = 0;
    body.Borrow(bodyBlock_, static_cast<int32_t>(expected));
    return true;
}

bool CObjectFile::ReadTables() {
    numbers.Free();
    strings.Clear();
    FreeTableTexts();
    textsReadByWords_ = false;
    if (trailer[3] > static_cast<uint32_t>(body.length) || trailer[4] > static_cast<uint32_t>(body.length) ||
        trailer[5] > static_cast<uint32_t>(body.length))
        return false;
    body.cursor = static_cast<int32_t>(trailer[3]);
    uint32_t count = ReadVarUInt();
    if (body.overrun || count > static_cast<uint32_t>(body.Remaining() / 8)) return false;
    for (uint32_t i = 0; i < count; ++i) numbers.PushDouble(body.ReadDouble());
    // The number table fills the room up to the string table, which fills the rest of the body.
    if (body.cursor != static_cast<int32_t>(trailer[4])) return false;
    count = ReadVarUInt();
    if (body.overrun || count > static_cast<uint32_t>(body.Remaining())) return false;
    // The rest of the body is unmasked into one block in a single pass; each text then stays where it
    // lies in the block and ends in a zero written over the first byte of the count that follows it
    // (the last one in the byte after the body). The counts are read from the body itself. The block
    // ends in kTextTailRoom zeros more, so every text can be read a word past its end.
    const int32_t start = body.cursor;
    const int32_t size = body.length - start;
    uint8_t* texts = TableBlock(size + 1 + kTextTailRoom);
    const uint8_t* from = body.data + start;
    // Sixty-four bytes a step, then sixteen, then the rest one by one.
    typedef uint8_t Bytes16 __attribute__((vector_size(16)));
    constexpr Bytes16 kWideMask = {kTextMask, kTextMask, kTextMask, kTextMask, kTextMask, kTextMask,
                                   kTextMask, kTextMask, kTextMask, kTextMask, kTextMask, kTextMask,
                                   kTextMask, kTextMask, kTextMask, kTextMask};
    int32_t k = 0;
    for (; k + 64 <= size; k += 64) {
        Bytes16 block[4];
        std::memcpy(block, from + k, 64);
        block[0] ^= kWideMask;
        block[1] ^= kWideMask;
        block[2] ^= kWideMask;
        block[3] ^= kWideMask;
        std::memcpy(texts + k, block, 64);
    }
    for (; k + 16 <= size; k += 16) {
        Bytes16 block;
        std::memcpy(&block, from + k, 16);
        block ^= kWideMask;
        std::memcpy(texts + k, &block, 16);
    }
    for (; k < size; ++k) texts[k] = from[k] ^ kTextMask;
    std::memset(texts + size, 0, 1 + kTextTailRoom);
    // The starts of the texts go straight into their table, counted in once at the end (or where a
    // count fails).
    textSlots_.ReservePointers(static_cast<int32_t>(count));
    const char** const slots = static_cast<const char**>(textSlots_.data);
    const char** const slotsEnd = slots + count;
    // Each count is read from the body (at p) and its text taken at the same offset in the block (q).
    const char** slot = slots;
    const uint8_t* p = from;
    uint8_t* q = texts;
    // Before `roomy`, a count of one byte (below 128) and its text end inside the body whatever the
    // count says: nothing but the count's top bit needs a look, and before `roomy4` four such counts
    // and texts in a row. Longer counts and the table's last 128 bytes take the checked steps.
    const uint8_t* const roomy = size > 128 ? from + (size - 128) : from;
    const uint8_t* const roomy4 = size > 4 * 128 ? from + (size - 4 * 128) : from;
    auto takeShort = [&]() {
        const uint32_t n = *p;
        if (n & 0x80) return false;
        q[1 + n] = 0;
        *slot++ = reinterpret_cast<const char*>(q + 1);
        p += 1 + n;
        q += 1 + n;
        return true;
    };
    bool ok = true;
    for (;;) {
        while (slotsEnd - slot >= 4 && p < roomy4) {
            if (!takeShort() || !takeShort() || !takeShort() || !takeShort()) break;
        }
        while (slot != slotsEnd && p < roomy) {
            if (!takeShort()) break;
        }
        if (slot == slotsEnd) break;
        body.cursor = start + static_cast<int32_t>(p - from);
        const uint32_t n = ReadVarUInt();
        if (body.overrun || n > static_cast<uint32_t>(body.length - body.cursor)) {
            ok = false;
            break;
        }
        const int32_t taken = body.cursor - start - static_cast<int32_t>(p - from);
        p += taken;
        q += taken;
        q[n] = 0;
        *slot++ = reinterpret_cast<const char*>(q);
        p += n;
        q += n;
    }
    const int32_t at = static_cast<int32_t>(p - from);
    body.cursor = start + at;
    texts_ = slots;
    textCount_ = static_cast<uint32_t>(slot - slots);
    textsReadByWords_ = true;
    return ok && !body.overrun && body.cursor == body.length;
}

CArchiveFile* CObjectFile::OpenEmbeddedArchive() {
    if (Version() < kEmbeddedArchiveVersion || trailer[1] == 0) return nullptr;
    const char* name = filePath.length > 0 ? filePath.data : file.path.data;
    int64_t at = trailer[1];
    int64_t n = trailer[2];
    if (at + n > static_cast<int64_t>(file.size) - kObjectTrailerSize) {
        Corrupted(name);
        return nullptr;
    }
    auto embedded = std::make_unique<CArchiveFile>();
    embedded->file.path = name;
    if (file.memoryMode || file.handle < 0) {
        embedded->file.memory.AppendBytes(file.memory.data + at, static_cast<int32_t>(n));
        embedded->file.memoryMode = true;
        embedded->file.size = static_cast<int32_t>(n);
    } else {
        int shared = SysDuplicate(file.handle);
        if (shared < 0) {
            failed = true;
            file.errorText = "Cannot open file: ";
            file.errorText.Append(name);
            file.errorText.Append(" ... ");
            file.errorText.Append(SysErrorText());
            file.ReportError();
            return nullptr;
        }
        embedded->file.AttachSubFile(shared, static_cast<int32_t>(at), static_cast<int32_t>(n));
        embedded->file.ownsSharedHandle = true;
    }
    if (!embedded->ReadDirectory()) {
        // ReadDirectory has reported the damage or the unknown version.
        failed = true;
        return nullptr;
    }
    packed = true;
    CArchiveFile* registered = embedded.get();
    RegisterArchive(std::move(embedded));
    return registered;
}

CArchiveFile* CObjectFile::ReadBody() {
    if (!DecompressBody()) return nullptr;
    if (!ReadTables()) {
        Corrupted(filePath.length > 0 ? filePath.data : file.path.data);
        return nullptr;
    }
    CArchiveFile* embedded = OpenEmbeddedArchive();
    if (failed) return nullptr;
    body.cursor = static_cast<int32_t>(trailer[5]);
    body.overrun = false;
    return embedded;
}

uint8_t CObjectFile::ReadByte() { return body.ReadByte(); }

uint32_t CObjectFile::ReadU32() { return body.ReadU32(); }

void CObjectFile::ReadBytes(void* p, int32_t n) { body.ReadBytes(p, n); }

void CObjectFile::ReadMasked(void* p, int32_t n) {
    auto* b = static_cast<uint8_t*>(p);
    int32_t at = body.cursor;
    if (n >= 0 && at >= 0 && at <= body.length - n) {
        // Inside the body: unmasked straight from it in one pass.
        const uint8_t* from = body.data + at;
        for (int32_t i = 0; i < n; ++i) b[i] = from[i] ^ kTextMask;
        body.cursor = at + n;
        return;
    }
    body.ReadBytes(p, n);
    for (int32_t i = 0; i < n; ++i) b[i] ^= kTextMask;
}

void CObjectFile::Skip(int32_t n) {
    int64_t to = static_cast<int64_t>(body.cursor) + n;
    if (to < 0 || to > body.length) {
        body.overrun = true;
        to = to < 0 ? 0 : body.length;
    }
    body.cursor = static_cast<int32_t>(to);
}

uint32_t CObjectFile::ReadLongVarUInt() {
    int32_t at = body.cursor;
    if (at >= 0 && at <= body.length - 4) {
        // Four bytes left at least: decoded without a check per byte (a string index of a large
        // document takes three).
        const uint8_t* b = body.data + at;
        uint32_t v = b[0] & 0x7Fu;
        int n = 1;
        if (b[0] & 0x80) {
            v = v << 7 | (b[1] & 0x7Fu);
            n = 2;
            if (b[1] & 0x80) {
                v = v << 7 | (b[2] & 0x7Fu);
                n = 3;
                if (b[2] & 0x80) {
                    v = v << 7 | (b[3] & 0x7Fu);
                    n = 4;
                    if (b[3] & 0x80) body.overrun = true;
                }
            }
        }
        body.cursor = at + n;
        return v;
    }
    if (at >= 0) {
        // Near the end of the body.
        const uint8_t* data = body.data;
        const int32_t length = body.length;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (at >= length) {
                body.cursor = at;
                body.overrun = true;
                return v;
            }
            uint8_t b = data[at++];
            v = v << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) {
                body.cursor = at;
                return v;
            }
        }
        body.cursor = at;
        body.overrun = true;
        return v;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (body.cursor >= body.length) {
            body.overrun = true;
            return v;
        }
        uint8_t b = body.ReadByte();
        v = v << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) return v;
    }
    body.overrun = true;
    return v;
}

float CObjectFile::ReadNumber() {
    uint32_t i = ReadVarUInt();
    if (i >= static_cast<uint32_t>(numbers.count)) {
        body.overrun = true;
        return 0.0f;
    }
    return static_cast<float>(numbers.GetDouble(static_cast<int32_t>(i)));
}


const char* CObjectFile::ReadPath() {
    static CFilePath shared;
    const char* text = ReadString();
    shared = text != nullptr ? text : "";
    if (packed || shared.length == 0) return shared.data;  // no file stays no file
    shared.NormalizeSeparators();
    shared.MakeAbsolute(folder.data);
    if (IsDrivePath(shared) && !SysPathExists(shared.data)) {
        // A document made on Windows: its files may travel beside it.
        CFilePath beside(FileNameOf(shared.data));
        beside.MakeAbsolute(folder.data);
        if (SysPathExists(beside.data)) shared = beside;
    }
    return shared.data;
}
