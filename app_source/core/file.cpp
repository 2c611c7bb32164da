#include "core/file.h"

#include <string>

#include <cerrno>
#include <cstring>

#include "core/archive.h"
#include "core/file_constants.h"
#include "core/pool_alloc.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"

namespace {

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool HasProgramPrefix(const char* name) {
    return StartsWith(name, "face:") || StartsWith(name, "image:") || StartsWith(name, "plate:") ||
           StartsWith(name, "addon:");
}

// A name relative to a folder, with this system's separators.
CFilePath InFolder(const char* folder, const char* rest) {
    CFilePath path(rest);
    path.NormalizeSeparators();
    path.MakeAbsolute(folder);
    return path;
}

}  // namespace

CFile::CFile(int32_t mode) : reportMode(mode) {}

CFile::~CFile() { Close(); }

void CFile::Close() {
    if (handle >= 0 && (!subFile || ownsSharedHandle)) SysClose(handle);
    handle = -1;
    ownsSharedHandle = false;
}

bool CFile::CloseWritten() {
    if (handle < 0 || (subFile && !ownsSharedHandle)) {
        Close();
        return true;
    }
    int fd = handle;
    handle = -1;
    ownsSharedHandle = false;
    if (!SysClose(fd)) return FailWithSystem("Cannot write file: ");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reporting

void CFile::ReportError() {
    if (reportMode == 2) ::ReportError(errorText.data);
    else if (reportMode == 1) OutputMessage(errorText.data);
    errorText.Empty();
}

bool CFile::FailWithSystem(const char* action) {
    errorText = action;
    errorText.Append(path);
    errorText.Append(" ... ");
    errorText.Append(SysErrorText());
    ReportError();
    return false;
}

bool CFile::FailWithPath(const char* action) {
    errorText = action;
    errorText.Append(path);
    ReportError();
    return false;
}

bool CFile::SizeFromSystem() {
    int64_t n = SysFileSize(handle);
    if (n < 0) return FailWithSystem("Cannot open file: ");
    if (n > kMaxFileSize) {
        Close();
        return FailWithPath("File too large (2 GiB or more): ");
    }
    size = static_cast<int32_t>(n);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opening

const char* CFile::BaseFolder() {
    if (baseFolder.length == 0) {
        const char* over = BaseFolderOverride();
        baseFolder = *over != 0 ? over : UserDocumentsFolder();
    }
    return baseFolder.data;
}

void CFile::ResolvePath(const char* name) {
    if (name == nullptr) name = "";
    if (StartsWith(name, "addon:")) {
        path = InFolder(ProgramSubFolder("addons"), name + 6);
        return;
    }
    path = name;
    if (IsAbsolutePath(name)) {
        if (name[0] == '/' || name[0] == '\\') path.NormalizeSeparators();
        return;
    }
    path.NormalizeSeparators();
    path.MakeAbsolute(BaseFolder());
}

void CFile::AttachSubFile(int shared, int32_t baseOffset, int32_t subSize) {
    Close();
    handle = shared;
    subBase = baseOffset;
    size = subSize;
    subFile = true;
    Seek(0, 0);
}

void CFile::AttachMemory(const void* bytes, int32_t n) {
    memory.Borrow(bytes, n);
    memoryMode = true;
    size = n;
}

int CFile::OpenPath() {
    Close();
    subFile = false;
    subBase = 0;
    memoryMode = false;
    position = 0;
    overrun = false;
    handle = SysOpenRead(path.data);
    if (handle < 0 && errno == ENOENT) {
        // A name from a document may differ in case from the file on disk.
        std::string real;
        if (SysResolveNoCase(path.data, real)) handle = SysOpenRead(real.c_str());
        if (handle >= 0) path = real.c_str();
        else SysSetError(ENOENT);
    }
    if (handle < 0) return 0;
    return SizeFromSystem() ? 1 : -1;
}

bool CFile::OpenRead(const char* name) {
    if (name == nullptr) name = "";
    path = name;
    overrun = false;
    bool prefixed = HasProgramPrefix(name);
    // 1. The embedded archives of loaded packed projects answer plain names only.
    if (!prefixed && OpenFromArchives(name, nullptr, *this)) return true;

    struct Lookup {
        const char* prefix;
        CArchiveFile* archive;
        bool withFace;
    };
    const Lookup lookups[] = {
        {"face:", &FacesArchive(), true},
        {"image:", &ImagesArchive(), false},
        {"plate:", &AddonsArchive(), false},
        {"addon:", &AddonsArchive(), false},
    };
    bool resolved = false;
    for (const Lookup& lookup : lookups) {
        if (!StartsWith(name, lookup.prefix)) continue;
        const char* rest = name + strlen(lookup.prefix);
        CArchiveFile& archive = *lookup.archive;
        if (archive.open) {
            int32_t i = archive.FindEntry(rest, lookup.withFace ? GetEditionName() : nullptr);
            if (i >= 0) {
                path = rest;
                return archive.OpenEntry(*this, i);
            }
            errorText = rest;
            errorText.Append(" not found in archive");
            ReportError();
        }
        const char* folders[3] = {nullptr, nullptr, nullptr};
        CString face, common, extras;
        if (lookup.withFace) {
            face = CurrentFaceFolder();
            common = CommonFaceFolder();
            extras = ExtrasFolder();
            folders[0] = face.data;
            folders[1] = common.data;
            folders[2] = extras.data;
        } else if (lookup.archive == &ImagesArchive()) {
            face = ImagesFolder();
            folders[0] = face.data;
        } else if (StartsWith(name, "plate:")) {
            face = TemplatesFolder();
            folders[0] = face.data;
        } else {
            face = ProgramSubFolder("addons");
            folders[0] = face.data;
        }
        for (const char* folder : folders) {
            if (folder == nullptr) break;
            CFilePath candidate = InFolder(folder, rest);
            if (SysPathExists(candidate.data)) {
                path = candidate;
                resolved = true;
                break;
            }
        }
        if (!resolved) {
            errorText = "Cannot find file: ";
            errorText.Append(name);
            ReportError();
            return false;
        }
        break;
    }
    if (!resolved) ResolvePath(name);

    // 6. The file itself.
    int opened = OpenPath();
    if (opened != 0) return opened > 0;
    {
        // 7. A file that is not where the name says may travel in the images archive.
        CArchiveFile& images = ImagesArchive();
        if (images.open) {
            int32_t i = images.FindEntry(FileNameOf(name), nullptr);
            if (i >= 0) return images.OpenEntry(*this, i);
        }
        errorText = "Cannot open file: ";
        errorText.Append(name);
        errorText.Append(" ... ");
        errorText.Append(SysErrorText());
        ReportError();
    }
    return false;
}

bool CFile::Open(const char* name) {
    Close();
    ResolvePath(name);
    subFile = false;
    subBase = 0;
    position = 0;
    overrun = false;
    handle = SysOpenReadWrite(path.data);
    if (handle < 0) return FailWithSystem("Cannot open file: ");
    int64_t n = SysFileSize(handle);
    if (n > kMaxFileSize) {
        Close();
        return FailWithPath("File too large (2 GiB or more): ");
    }
    if (!memoryMode) size = n < 0 ? 0 : static_cast<int32_t>(n);
    return true;
}

bool CFile::Create(const char* name) {
    Close();
    ResolvePath(name);
    subBase = 0;
    position = 0;
    overrun = false;
    handle = SysCreate(path.data);
    if (handle < 0) return FailWithSystem("Cannot create file: ");
    subFile = false;
    if (!memoryMode) size = 0;
    return true;
}

bool CFile::OpenFolder(const char* name) {
    Close();
    ResolvePath(name);
    subFile = false;
    handle = SysOpenFolder(path.data);
    if (handle < 0) return FailWithSystem("Cannot open folder: ");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Positioning

int32_t CFile::Seek(int32_t distance, int method) {
    int64_t target;
    if (memoryMode) {
        if (method == 0) target = distance;
        else if (method == 1) target = static_cast<int64_t>(position) + distance;
        else target = static_cast<int64_t>(size) + distance;
        if (target < 0 || target > kMaxFileSize) {
            SysSetError(EINVAL);
            return FailWithSystem("File seek error: "), -1;
        }
        position = static_cast<int32_t>(target);
        memory.cursor = position;
        return position;
    }
    int64_t system;
    if (method == 0) system = static_cast<int64_t>(subBase) + distance;
    else if (method == 1) system = static_cast<int64_t>(subBase) + position + distance;
    else if (subFile) system = static_cast<int64_t>(subBase) + size + distance;
    else {
        int64_t end = handle >= 0 ? SysFileSize(handle) : -1;
        if (end < 0) {
            if (handle < 0) SysSetError(EBADF);
            return FailWithSystem("File seek error: "), -1;
        }
        system = end + distance;
    }
    target = system - subBase;
    if (system < 0 || target < 0 || target > kMaxFileSize) {
        SysSetError(EINVAL);
        return FailWithSystem("File seek error: "), -1;
    }
    if (handle < 0) {
        SysSetError(EBADF);
        return FailWithSystem("File seek error: "), -1;
    }
    if (!SysSetPointer(handle, system)) return FailWithSystem("File seek error: "), -1;
    position = static_cast<int32_t>(target);
    return position;
}

int32_t CFile::GetSize(bool refresh) {
    if (refresh && !memoryMode && !subFile && handle >= 0) {
        int64_t n = SysFileSize(handle);
        if (n >= 0 && n <= kMaxFileSize) size = static_cast<int32_t>(n);
    } else if (position > size) {
        size = position;
    }
    return size;
}

void CFile::SetSize(int32_t n) {
    if (n < 0) n = 0;
    size = n;
    if (memoryMode) memory.SetLength(n);
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

bool CFile::Read(void* buffer, int32_t n) {
    if (n <= 0) return n == 0;
    if (memoryMode) {
        if (static_cast<int64_t>(position) + n > size || position < 0 ||
            static_cast<int64_t>(position) + n > memory.length) {
            overrun = true;
            memset(buffer, 0, static_cast<size_t>(n));  // nothing of the buffer's old content passes for data
            return FailWithPath("File buffer overrun: ");
        }
        memcpy(buffer, memory.data + position, static_cast<size_t>(n));
        position += n;
        memory.cursor = position;
        return true;
    }
    if (handle < 0) {
        SysSetError(EBADF);
        memset(buffer, 0, static_cast<size_t>(n));
        return FailWithSystem("Cannot read file: ");
    }
    int64_t want = n;
    if (subFile) {
        // A sub-file ends where its size says, whatever follows in the shared file.
        int64_t left = static_cast<int64_t>(size) - position;
        if (left < want) want = left < 0 ? 0 : left;
    }
    int64_t got = want > 0 ? SysReadAt(handle, buffer, want, static_cast<int64_t>(subBase) + position) : 0;
    if (got < 0) {
        memset(buffer, 0, static_cast<size_t>(n));
        return FailWithSystem("Cannot read file: ");
    }
    if (got < n) {
        memset(static_cast<uint8_t*>(buffer) + got, 0, static_cast<size_t>(n - got));
        overrun = true;
    }
    position = static_cast<int32_t>(static_cast<int64_t>(position) + n > kMaxFileSize ? kMaxFileSize
                                                                                        : position + static_cast<int64_t>(n));
    return true;
}

bool CFile::Write(const void* buffer, int32_t n) {
    if (n <= 0) return n == 0;
    if (memoryMode) {
        if (static_cast<int64_t>(size) + n > kMaxFileSize) FatalError("Cannot allocate memory for a file");
        size += n;
        memory.WriteBytes(buffer, n);
        position = size;
        return true;
    }
    if (static_cast<int64_t>(position) + n > kMaxFileSize) {
        SysSetError(EFBIG);
        return FailWithSystem("Cannot write file: ");
    }
    if (handle < 0) {
        SysSetError(EBADF);
        return FailWithSystem("Cannot write file: ");
    }
    if (SysWriteAt(handle, buffer, n, static_cast<int64_t>(subBase) + position) < 0)
        return FailWithSystem("Cannot write file: ");
    position += n;
    if (position > size) size = position;
    return true;
}

const uint8_t* CFile::Take(int32_t n) {
    if (n < 0 || static_cast<int64_t>(position) + n > size) {
        overrun = true;
        FailWithPath("File buffer overrun: ");
        return nullptr;
    }
    if (memoryMode) {
        if (static_cast<int64_t>(position) + n > memory.length) {
            overrun = true;
            FailWithPath("File buffer overrun: ");
            return nullptr;
        }
        const uint8_t* p = memory.data + position;
        position += n;
        memory.cursor = position;
        return p;
    }
    readBuffer.SetLength(n);
    if (!Read(readBuffer.data, n)) return nullptr;
    return readBuffer.data;
}

bool CFile::FlushMemory() {
    memoryMode = false;
    int32_t n = size < memory.length ? size : memory.length;
    if (n <= 0) return true;
    if (handle < 0) {
        SysSetError(EBADF);
        return FailWithSystem("Cannot write file: ");
    }
    if (SysWriteAt(handle, memory.data, n, static_cast<int64_t>(subBase) + position) < 0)
        return FailWithSystem("Cannot write file: ");
    position += n;
    size = position;
    return true;
}

bool CFile::SaveMemoryAs(const char* name) {
    bool wasMemory = memoryMode;
    int32_t n = size;
    // The files written this way are an archive's entries, named from outside: a symbolic link
    // placed at the name is never followed.
    Close();
    ResolvePath(name);
    subBase = 0;
    position = 0;
    overrun = false;
    handle = SysCreateNoFollow(path.data);
    if (handle < 0) return FailWithSystem("Cannot create file: ");
    subFile = false;
    subBase = 0;
    memoryMode = wasMemory;
    size = n;
    bool ok = FlushMemory();
    Close();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Typed access

bool CFile::WriteByte(uint8_t b) { return Write(&b, 1); }

uint8_t CFile::ReadByte() {
    uint8_t b = 0;
    if (!Read(&b, 1)) return 0;
    return b;
}

bool CFile::WriteU16(uint32_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return Write(b, 2);
}

uint32_t CFile::ReadU16() {
    uint8_t b[2] = {};
    if (!Read(b, 2)) return 0;
    return static_cast<uint32_t>(b[0] | b[1] << 8);
}

bool CFile::WriteU32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    return Write(b, 4);
}

uint32_t CFile::ReadU32() {
    uint8_t b[4] = {};
    if (!Read(b, 4)) return 0;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

bool CFile::WriteU32BE(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v)};
    return Write(b, 4);
}

uint32_t CFile::ReadU32BE() {
    uint8_t b[4] = {};
    if (!Read(b, 4)) return 0;
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
           b[3];
}

uint32_t CFile::ReadU16BE() {
    uint8_t b[2] = {};
    if (!Read(b, 2)) return 0;
    return static_cast<uint32_t>(b[0] << 8 | b[1]);
}

bool CFile::WriteU24BE(uint32_t v) {
    uint8_t b[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return Write(b, 3);
}

float CFile::ReadFloat() {
    uint32_t bits = ReadU32();
    float x;
    memcpy(&x, &bits, 4);
    return x;
}

bool CFile::WriteBlock(const CByteStream& stream) { return Write(stream.data, stream.length); }

bool CFile::WriteVarUInt(int32_t v) {
    if (v < 0) return ::ReportError("Cannot compress negative long");
    if (v >= 0x10000000) return ::ReportError("Cannot compress long of 28 bits or more");
    uint8_t b[4];
    int n = 0;
    if (v >= 1 << 21) b[n++] = static_cast<uint8_t>(0x80 | (v >> 21));
    if (v >= 1 << 14) b[n++] = static_cast<uint8_t>(0x80 | ((v >> 14) & 0x7F));
    if (v >= 1 << 7) b[n++] = static_cast<uint8_t>(0x80 | ((v >> 7) & 0x7F));
    b[n++] = static_cast<uint8_t>(v & 0x7F);
    return Write(b, n);
}

uint32_t CFile::ReadVarUInt() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (AtEnd()) {
            overrun = true;
            return v;
        }
        uint8_t b = ReadByte();
        v = v << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) return v;
    }
    overrun = true;  // a fifth byte is never written
    return v;
}

bool CFile::WriteMaskedString(const char* s) {
    if (s == nullptr) s = "";
    int32_t n = static_cast<int32_t>(strlen(s));
    if (!WriteVarUInt(n)) return false;
    CByteStream masked;
    uint8_t* p = masked.SetLength(n);
    for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(s[i]) ^ kTextMask;
    return Write(p, n);
}

const char* CFile::ReadMaskedString() {
    uint32_t n = ReadVarUInt();
    if (overrun || n > static_cast<uint32_t>(Remaining() < 0 ? 0 : Remaining())) {
        overrun = true;
        return "";
    }
    uint8_t* p = readBuffer.SetLength(static_cast<int32_t>(n) + 1);
    if (!Read(p, static_cast<int32_t>(n))) return "";
    for (uint32_t i = 0; i < n; ++i) p[i] ^= kTextMask;
    p[n] = 0;
    return reinterpret_cast<const char*>(p);
}

// ---------------------------------------------------------------------------------------------
// Whole files

const char* CFile::ReadText(const char* name) {
    if (!OpenRead(name)) return nullptr;
    int32_t n = size;
    if (memoryMode) {
        memory.SetLength(n + 1);
        memory.data[n] = 0;
    } else {
        uint8_t* p = memory.SetLength(n + 1);
        bool ok = Read(p, n);
        p[n] = 0;
        Close();
        if (!ok) return nullptr;
        memoryMode = true;
    }
    Close();
    size = n;
    position = 0;
    memory.cursor = 0;
    return reinterpret_cast<const char*>(memory.data);
}

uint8_t* CFile::ReadAll(const char* name, int32_t& outSize) {
    outSize = 0;
    if (!OpenRead(name)) return nullptr;
    int32_t n = size;
    auto* block = static_cast<uint8_t*>(PoolAllocDirect(n, false));
    if (!Read(block, n)) {
        PoolFree(block, n);
        Close();
        return nullptr;
    }
    Close();
    outSize = n;
    return block;
}

bool CFile::ReadLine(CString& out) {
    if (AtEnd()) return false;
    out = "";
    uint8_t chunk[4096];
    while (!AtEnd()) {
        // Bytes are taken a chunk at a time; the position moves only past the bytes consumed.
        int32_t n = Remaining() < static_cast<int32_t>(sizeof chunk) ? Remaining() : static_cast<int32_t>(sizeof chunk);
        const uint8_t* bytes;
        if (memoryMode) {
            if (static_cast<int64_t>(position) + n > memory.length) n = memory.length - position;
            if (n <= 0) return false;
            bytes = memory.data + position;
        } else {
            int64_t got = handle >= 0 ? SysReadAt(handle, chunk, n, static_cast<int64_t>(subBase) + position) : -1;
            if (got <= 0) {
                ReadByte();  // reports a failing read; at the real end it gives a zero byte
                return false;
            }
            n = static_cast<int32_t>(got);
            bytes = chunk;
        }
        for (int32_t i = 0; i < n; ++i) {
            uint8_t b = bytes[i];
            ++position;
            if (b == 0 || b == '\n') {
                if (memoryMode) memory.cursor = position;
                return b == '\n';
            }
            if (b != '\r') out.AppendChar(static_cast<char>(b));
        }
        if (memoryMode) memory.cursor = position;
    }
    return false;
}

int32_t FileSizeOf(const char* name) {
    CFile file(2);
    if (!file.OpenRead(name)) return 0;
    return file.size;
}

bool WriteWholeFile(const char* name, const void* data, int32_t n) {
    CFile file(2);
    if (!file.Create(name)) return false;
    bool ok = file.Write(data, n);
    file.Close();
    return ok;
}
