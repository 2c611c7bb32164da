/*
 * Packs files into one archive and reads them back, in a layout of entry bytes first, then seven
 * tables, then a fixed-size trailer of ten words giving the table positions. For reading, the
 * directory is loaded and checked once into parallel lists that share the entry index; a name
 * lookup yields that index, and the extract methods turn it into bytes or an open file. For
 * writing, entries are queued first and their sources are read only when the archive is written,
 * in the layout the reader expects. A process-wide registry owns further open archives and is
 * searched in the order they were registered.
 */
#include "core/archive.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/file_constants.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"

namespace {

// Deflate never shrinks data by more than about 1032 to 1, so a larger claimed size is damage.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kInflateSlack = 64;

// Folds only ASCII letters and the backslash, so "Img\A.PNG" and "img/a.png" count as one name
// while other bytes must match exactly.
inline char FoldName(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    if (c == '\\') return '/';
    return c;
}

// Hashes the folded characters, because names that SameName calls equal must start probing at the
// same slot. Null hashes like the empty name.
uint32_t HashName(const char* s) {
    uint32_t h = 2166136261u;
    for (; s != nullptr && *s != 0; ++s) h = (h ^ static_cast<uint8_t>(FoldName(*s))) * 16777619u;
    return h;
}

// Two nulls are equal, but null and the empty string are not.
bool SameName(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    for (;; ++a, ++b) {
        if (FoldName(*a) != FoldName(*b)) return false;
        if (*a == 0) return true;
    }
}

// Bounded reader over the directory bytes.
struct TableReader {
    const uint8_t* data;
    int64_t size;
    int64_t pos;
    // Stays set once a read has failed. Moving pos to another table does not reset it, so one
    // check after several tables covers them all.
    bool bad;

    // Seven bits per byte, high group first, with the top bit meaning that more follow: 0x82 0x05
    // gives 2 * 128 + 5 = 261. At most four bytes are taken, so a value stays below 2^28 and is
    // never negative as an int32_t.
    uint32_t VarUInt() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos < 0 || pos >= size) {
                bad = true;
                return v;
            }
            uint8_t b = data[pos++];
            v = v << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return v;
        }
        bad = true;
        return v;
    }

    // A masked text into the scratch stream, zero-terminated.
    const char* Text(CByteStream& scratch) {
        uint32_t n = VarUInt();
        // The length is compared with the bytes left before anything is allocated, so a damaged
        // length cannot ask for a huge buffer or read past the table.
        if (bad || n > static_cast<uint64_t>(size - pos)) {
            bad = true;
            return "";
        }
        uint8_t* p = scratch.SetLength(static_cast<int32_t>(n) + 1);
        for (uint32_t i = 0; i < n; ++i) p[i] = data[pos + i] ^ kTextMask;
        p[n] = 0;
        pos += n;
        // The text lives in the scratch buffer, and the next call with the same scratch overwrites
        // it.
        return reinterpret_cast<const char*>(p);
    }
};

// The registry owns the archive. The owner is only a key to compare with and stays null until
// SetArchiveOwner sets it.
struct RegisteredArchive {
    std::unique_ptr<CArchiveFile> archive;
    CObject* owner;
};

// Lives for the whole run: archives not closed stay open until the process ends.
std::vector<RegisteredArchive>& Registered() {
    static auto* registered = new std::vector<RegisteredArchive>;
    return *registered;
}

int32_t RegistryIndex(const CArchiveFile* archive) {
    const std::vector<RegisteredArchive>& registered = Registered();
    for (size_t i = 0; i < registered.size(); ++i) {
        if (registered[i].archive.get() == archive) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

CArchiveFile::~CArchiveFile() { Close(); }

void CArchiveFile::ClearDirectory() {
    entryNames.Clear();
    faceNames.Clear();
    thirdTexts.Clear();
    uncompressedSizes.Free();
    storedSizes.Free();
    modes.Free();
    offsets.Free();
    nameIndex.Free();
}

// Open addressing over the folded names. Entries go in by ascending index, so along any probe
// sequence equal names come in entry order and the first hit is the first entry of that name.
void CArchiveFile::BuildNameIndex() {
    nameIndex.Free();
    // A power of two, at least 16 and at least twice the entry count; 9 entries give 32 slots. The
    // power of two lets a mask replace the modulo, and the free half guarantees that each probe
    // ends.
    int32_t slots = 16;
    while (slots < entryNames.count * 2) slots *= 2;
    nameIndex.ResizeInts(slots);
    // Zero marks a free slot, which is why entry i is stored as i + 1.
    memset(nameIndex.data, 0, static_cast<size_t>(slots) * 4);
    for (int32_t i = 0; i < entryNames.count; ++i) {
        uint32_t k = HashName(entryNames.GetAt(i)) & static_cast<uint32_t>(slots - 1);
        while (nameIndex.GetInt(static_cast<int32_t>(k)) != 0) k = (k + 1) & static_cast<uint32_t>(slots - 1);
        nameIndex.SetInt(static_cast<int32_t>(k), i + 1);
    }
}

// The directory lists stay filled. The cleared flag is what makes lookups and extraction refuse
// from here on.
void CArchiveFile::Close() {
    file.Close();
    open = false;
}

// Drops a half-read directory, so that no list is left with fewer items than the others.
bool CArchiveFile::Corrupted() {
    ClearDirectory();
    open = false;
    return ReportErrorWithText("Corrupted file: ", file.path.data);
}

// A relative name is resolved against the program folder, not the working directory. A missing
// file gives false without a message from here, so optional archives can simply be absent.
bool CArchiveFile::Open(const char* name) {
    if (open) return ReportError("Archive already open");
    CFilePath full(name);
    full.NormalizeSeparators();
    full.MakeAbsolute(ProgramFolder());
    if (!SysPathExists(full.data)) return false;
    if (!file.OpenRead(full.data)) return false;
    return ReadDirectory();
}

bool CArchiveFile::OpenPath(const char* name) {
    if (!file.OpenRead(name)) return false;
    return ReadDirectory();
}

// Each number is checked before it is used: trailer, table positions, entry count, number tables,
// then texts. The archive counts as open only after all of it has passed.
bool CArchiveFile::ReadDirectory() {
    ClearDirectory();
    open = false;
    int32_t total = file.size;
    if (total < kArchiveTrailerSize) return Corrupted();
    int32_t tablesEnd = total - kArchiveTrailerSize;
    uint8_t raw[kArchiveTrailerSize];
    if (file.SeekTo(tablesEnd) < 0 || !file.Read(raw, kArchiveTrailerSize)) return false;
    for (int w = 0; w < 10; ++w) {
        // The words are little-endian whatever the machine: bytes 2C 01 00 00 give 0x12C = 300.
        trailer[w] = static_cast<uint32_t>(raw[4 * w]) | static_cast<uint32_t>(raw[4 * w + 1]) << 8 |
                     static_cast<uint32_t>(raw[4 * w + 2]) << 16 | static_cast<uint32_t>(raw[4 * w + 3]) << 24;
    }
    if (trailer[9] != kArchiveVersion) return ReportError("Unknown archive version");
    // Words 0 to 3 locate offsets, modes, stored sizes and uncompressed sizes, words 4 to 6 the
    // third texts, faces and names. Word 7 is the entry count. Write must keep this same order.
    uint32_t count = trailer[7];

    // The tables lie between the lowest table offset and the trailer; read them in one piece and
    // check every number and text against that stretch.
    uint32_t low = trailer[0];
    for (int w = 1; w < 7; ++w) low = trailer[w] < low ? trailer[w] : low;
    if (low > static_cast<uint32_t>(tablesEnd)) return Corrupted();
    for (int w = 0; w < 7; ++w) {
        if (trailer[w] > static_cast<uint32_t>(tablesEnd)) return Corrupted();
    }
    int32_t span = tablesEnd - static_cast<int32_t>(low);
    if (count > static_cast<uint32_t>(span)) return Corrupted();  // every item takes at least one byte
    CByteStream tables;
    tables.SetLength(span);
    if (span > 0 && (file.SeekTo(static_cast<int32_t>(low)) < 0 || !file.Read(tables.data, span))) return false;
    if (file.overrun) return Corrupted();

    // The number tables first: a damaged directory is mostly seen there, before a text is copied.
    TableReader reader{tables.data, span, 0, false};
    // Room for the entries up front (a claimed count past what a directory usually holds grows as read).
    const int32_t n = static_cast<int32_t>(count < 65536 ? count : 65536);
    CVector* numbers[4] = {&uncompressedSizes, &storedSizes, &modes, &offsets};
    const int numberWords[4] = {3, 2, 1, 0};
    for (int t = 0; t < 4; ++t) {
        numbers[t]->ReserveInts(n);
        // Trailer positions count from the archive start, the reader's from the lowest table. With
        // low at 700, a table at 760 starts at pos 60.
        reader.pos = static_cast<int64_t>(trailer[numberWords[t]]) - low;
        for (uint32_t k = 0; k < count && !reader.bad; ++k) numbers[t]->PushInt(static_cast<int32_t>(reader.VarUInt()));
    }
    if (reader.bad) return Corrupted();
    for (uint32_t k = 0; k < count; ++k) {
        // An entry has to end before the trailer, so later reads by index can rely on its offset
        // and stored size.
        int64_t end = static_cast<int64_t>(offsets.GetInt(k)) + storedSizes.GetInt(k);
        uint32_t mode = static_cast<uint32_t>(modes.GetInt(k));
        if (end > tablesEnd || mode > 2) return Corrupted();
        // Mode 0 keeps the bytes as they are, so both sizes must agree. OpenEntry relies on this
        // when it uses the stored size as the size of the opened file.
        if (mode == 0 && uncompressedSizes.GetInt(k) != storedSizes.GetInt(k)) return Corrupted();
    }
    CByteStream scratch;
    CStringList* texts[3] = {&entryNames, &faceNames, &thirdTexts};
    const int textWords[3] = {6, 5, 4};
    for (int t = 0; t < 3; ++t) {
        texts[t]->items.ReservePointers(n);
        texts[t]->sizes.ReserveInts(n);
        reader.pos = static_cast<int64_t>(trailer[textWords[t]]) - low;
        for (uint32_t k = 0; k < count && !reader.bad; ++k) texts[t]->Add(reader.Text(scratch));
    }
    if (reader.bad) return Corrupted();
    BuildNameIndex();
    open = true;
    return true;
}

// Prefers the entry whose name and face both match and otherwise falls back to the first with that
// name. With "a.ttf" stored as "Bold" (0) and "Italic" (1), asking for "Italic" gives 1, while
// "Thin" or no face gives 0. An unknown name gives -1.
int32_t CArchiveFile::FindEntry(const char* name, const char* face) const {
    if (!open || name == nullptr || nameIndex.count == 0) return -1;
    uint32_t mask = static_cast<uint32_t>(nameIndex.count - 1);
    int32_t first = -1;
    for (uint32_t k = HashName(name) & mask;; k = (k + 1) & mask) {
        int32_t slot = nameIndex.GetInt(static_cast<int32_t>(k));
        // A free slot ends the run of colliding names, so no entry of this name can lie beyond it.
        if (slot == 0) break;
        int32_t i = slot - 1;
        if (!SameName(entryNames.GetAt(i), name)) continue;
        if (face == nullptr || *face == 0) return i;
        if (first < 0) first = i;
        if (SameName(faceNames.GetAt(i), face)) return i;
    }
    return first;
}

// Delivers the bytes as they lie in the archive, still compressed or scrambled for modes 1 and 2.
bool CArchiveFile::ReadStored(CByteStream& stream, int32_t i) {
    int32_t stored = storedSizes.GetInt(i);
    stream.Release();
    stream.SetLength(stored);
    if (stored == 0) return true;
    if (file.SeekTo(offsets.GetInt(i)) < 0) return false;
    if (!file.Read(stream.data, stored) || file.overrun) {
        // The file object serves all entries, so a flag left set would make the next good entry
        // look corrupted.
        file.overrun = false;
        return ReportErrorWithText("Corrupted file: ", file.path.data);
    }
    return true;
}

// After a failure the stream may still hold raw stored bytes, so callers must go by the result and
// not by the length.
bool CArchiveFile::ExtractToStream(CByteStream& stream, int32_t i) {
    if (!open || i < 0 || i >= Count()) return false;
    if (!ReadStored(stream, i)) return false;
    int32_t mode = modes.GetInt(i);
    if (mode == 0) return true;
    int32_t expected = uncompressedSizes.GetInt(i);
    // Checked before inflating, so a false size cannot trigger a huge allocation. 100 stored bytes
    // may claim at most 100 * 1032 + 64 = 103264.
    if (expected > static_cast<int64_t>(stream.length) * kMaxInflateRatio + kInflateSlack)
        return ReportErrorWithText("Corrupted file: ", file.path.data);
    // Write compresses first and scrambles second, so this has to be undone before inflating.
    if (mode == 2) stream.Scramble(kArchiveKey);
    if (stream.InflateTo(expected) != Z_OK || stream.length != expected) {
        stream.Release();
        return ReportErrorWithText("Corrupted file: ", file.path.data);
    }
    return true;
}

// Turns the target into an in-memory file positioned at its start. The path becomes the entry's
// name, not a place on disk, and is set only once extraction has succeeded.
bool CArchiveFile::ExtractToMemory(CFile& into, int32_t i) {
    if (!open || i < 0 || i >= Count()) return false;
    into.Close();
    into.memory.Release();
    if (!ExtractToStream(into.memory, i)) return false;
    into.path = entryNames.GetAt(i);
    into.subFile = false;
    into.subBase = 0;
    into.memoryMode = true;
    into.size = into.memory.length;
    into.position = 0;
    into.overrun = false;
    return true;
}

bool CArchiveFile::OpenEntry(CFile& into, int32_t i) {
    if (!open || i < 0 || i >= Count()) return false;
    // Reading in place needs plain bytes and a real file handle. Compressed entries, and archives
    // that are themselves held in memory, are expanded into memory instead.
    if (modes.GetInt(i) != 0 || file.memoryMode || file.handle < 0) return ExtractToMemory(into, i);
    // A stored entry is read straight from the archive's handle.
    into.Close();
    into.memory.Release();
    into.memoryMode = false;
    into.overrun = false;
    into.path = entryNames.GetAt(i);
    // The archive may itself be a stretch of a larger file, so its own base is added: offset 500
    // in an archive at 2000 is read from 2500.
    into.AttachSubFile(file.handle, offsets.GetInt(i) + file.subBase, storedSizes.GetInt(i));
    return true;
}

// A bad name or a failed entry is skipped and the rest are still extracted; the result is true
// only if every entry was saved.
bool CArchiveFile::ExtractAll(const char* folder) {
    bool ok = true;
    for (int32_t i = 0; i < Count(); ++i) {
        const char* name = entryNames.GetAt(i);
        // Entry names come from outside: never write outside the target folder.
        CFilePath relative(name != nullptr ? name : "");
        relative.NormalizeSeparators();
        // Refuses absolute names, names with a colon such as "C:x", and ".." as a whole component
        // at the start, middle or end. A name like "a..b" passes, since its dots are not a
        // component.
        if (relative.length == 0 || relative.data[0] == '/' || relative.FindChar(':') >= 0 ||
            relative == ".." || relative.Find("../") == 0 || relative.Find("/../") >= 0 ||
            (relative.length >= 3 && strcmp(relative.data + relative.length - 3, "/..") == 0)) {
            ReportErrorWithText("Bad file name in archive: ", relative.data);
            ok = false;
            continue;
        }
        CFile out(2);
        if (!ExtractToMemory(out, i)) {
            ok = false;
            continue;
        }
        CFilePath target(folder != nullptr ? folder : "");
        target.AppendComponent(relative.data);
        if (!out.SaveMemoryAs(target.data)) ok = false;
    }
    return ok;
}

// Only queues the entry; the source is not read until Write. Every list grows by one here, with
// empty text for null, to keep the indexes aligned. Mode 0 stores, 1 compresses, 2 compresses and
// scrambles.
void CArchiveFile::AddEntry(const char* name, const char* sourcePath, const char* face, int32_t mode) {
    entryNames.Add(name != nullptr ? name : "");
    faceNames.Add(face != nullptr ? face : "");
    thirdTexts.Add("");
    sourcePaths.Add(sourcePath != nullptr ? sourcePath : "");
    modes.PushInt(mode);
}

// Returns the entry count, or -1 on failure, when the output may already hold part of an archive.
int32_t CArchiveFile::Write(CFile& out) {
    // The output may already have content, so table positions are taken relative to this point and
    // the archive can be appended to another file.
    int32_t start = out.GetSize(false);
    int32_t count = entryNames.count;
    uncompressedSizes.Free();
    storedSizes.Free();
    offsets.Free();
    // Kept in 64 bits so that the sum is compared with the size limit before it is narrowed to an
    // offset.
    int64_t running = 0;
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
        CFile source(2);
        CByteStream bytes;
        int32_t size = 0;
        if (source.ReadText(sourcePaths.GetAt(i)) != nullptr) {
            size = source.size;
            bytes.Adopt(source.memory);  // the file's bytes and one zero byte
        } else {
            bytes.SetLength(1);
            bytes.data[0] = 0;  // an unreadable source enters with size 0
        }
        int32_t mode = modes.GetInt(i);
        if (mode == 1 || mode == 2) {
            if (!bytes.Compress()) ok = false;
            if (mode == 2) bytes.Scramble(kArchiveKey);
        } else {
            // Cuts off the extra zero byte, so a 10-byte file is stored as 10 bytes and both sizes
            // match, as ReadDirectory demands for mode 0.
            bytes.length = size;
        }
        if (running + bytes.length > kMaxFileSize) return ReportError("Archive too large"), -1;
        if (!out.Write(bytes.data, bytes.length)) return -1;
        storedSizes.PushInt(bytes.length);
        uncompressedSizes.PushInt(size);
        offsets.PushInt(static_cast<int32_t>(running));
        running += bytes.length;
    }
    CVector* numbers[4] = {&offsets, &modes, &storedSizes, &uncompressedSizes};
    for (int t = 0; t < 4; ++t) {
        trailer[t] = static_cast<uint32_t>(out.GetSize(false) - start);
        // The write stands before "&& ok" so that it still runs after an earlier failure, while
        // the failure itself is kept for the final result.
        for (int32_t k = 0; k < count; ++k) ok = out.WriteVarUInt(numbers[t]->GetInt(k)) && ok;
    }
    CStringList* texts[3] = {&thirdTexts, &faceNames, &entryNames};
    for (int t = 0; t < 3; ++t) {
        trailer[4 + t] = static_cast<uint32_t>(out.GetSize(false) - start);
        for (int32_t k = 0; k < count; ++k) ok = out.WriteMaskedString(texts[t]->GetAt(k)) && ok;
    }
    trailer[7] = static_cast<uint32_t>(count);
    // The full archive length, including the trailer that is about to be written.
    trailer[8] = static_cast<uint32_t>(out.GetSize(false) - start + kArchiveTrailerSize);
    trailer[9] = kArchiveVersion;
    uint8_t raw[kArchiveTrailerSize];
    for (int w = 0; w < 10; ++w) {
        for (int b = 0; b < 4; ++b) raw[4 * w + b] = static_cast<uint8_t>(trailer[w] >> (8 * b));
    }
    if (!out.Write(raw, kArchiveTrailerSize) || !ok) return -1;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Program-wide archives and the registry

CArchiveFile& FacesArchive() {
    static CArchiveFile archive;
    return archive;
}

CArchiveFile& ImagesArchive() {
    static CArchiveFile archive;
    return archive;
}

CArchiveFile& AddonsArchive() {
    static CArchiveFile archive;
    return archive;
}

// Results are ignored on purpose of use: an archive that could not be opened stays closed, and
// lookups in it give -1.
void OpenContentArchives() {
    FacesArchive().Open("vorp.faces");
    ImagesArchive().Open("vorp.images");
    AddonsArchive().Open("vorp.addons");
}

// Takes ownership and appends at the end, so archives registered earlier win in OpenFromArchives.
void RegisterArchive(std::unique_ptr<CArchiveFile> archive) {
    if (archive == nullptr) return;
    Registered().push_back({std::move(archive), nullptr});
}

// Takes ownership too, so the pointer must come from new, be registered once and not be deleted by
// the caller.
void RegisterArchive(CArchiveFile* archive) { RegisterArchive(std::unique_ptr<CArchiveFile>(archive)); }

// Does nothing for an archive that is not registered. A null owner detaches it from
// CloseArchiveOfOwner.
void SetArchiveOwner(CArchiveFile* archive, CObject* owner) {
    if (archive == nullptr) return;
    int32_t i = RegistryIndex(archive);
    if (i >= 0) Registered()[static_cast<size_t>(i)].owner = owner;
}

void CloseArchiveOfOwner(CObject* owner) {
    if (owner == nullptr) return;
    std::vector<RegisteredArchive>& registered = Registered();
    for (size_t i = 0; i < registered.size(); ++i) {
        if (registered[i].owner != owner) continue;
        // Moved out before the erase, so the registry no longer lists the archive while it closes.
        // It is destroyed on return, which leaves other pointers to it dangling. Only the first
        // archive of this owner is closed.
        std::unique_ptr<CArchiveFile> archive = std::move(registered[i].archive);
        registered.erase(registered.begin() + static_cast<std::ptrdiff_t>(i));
        archive->Close();
        return;
    }
}

void CloseAllArchives() {
    std::vector<RegisteredArchive>& registered = Registered();
    // Works from the last registered back to the first and looks at the list afresh each turn,
    // removing each archive before closing it.
    while (!registered.empty()) {
        std::unique_ptr<CArchiveFile> archive = std::move(registered.back().archive);
        registered.pop_back();
        archive->Close();
    }
}

// The first archive that has the name decides, even if only its fallback face matched and a later
// one holds the exact face. If opening that entry fails, no other archive is tried.
bool OpenFromArchives(const char* name, const char* face, CFile& into) {
    for (const RegisteredArchive& entry : Registered()) {
        CArchiveFile* archive = entry.archive.get();
        int32_t i = archive->FindEntry(name, face);
        if (i >= 0) return archive->OpenEntry(into, i);
    }
    return false;
}

int32_t RegisteredArchiveCount() { return static_cast<int32_t>(Registered().size()); }
