/*
 * Finds the program's folders and wraps the system's file calls. The faces folders build on
 * ProgramFolder, which works from the executable's own path; the user folders build on
 * AppDataFolder or DocumentsFolder. Folder functions return pointers into static strings, some
 * filled once and others rewritten by each call. Most descriptor calls leave their failure code in
 * g_lastError, which success does not clear, and SysErrorText puts it into words. The atomic write
 * and the whole-file read report through their result instead.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/folders.h"

namespace {

int g_lastError = 0;
// Our own error code beside the system's: a device, FIFO or socket where a file was expected.
constexpr int kErrorNotRegularFile = -1;
std::string g_programFile;
std::string g_programFolder;
std::string g_baseOverride;
std::string g_edition = "common";

// Must follow the failed call directly, since a later call such as close may change errno.
void Fail() { g_lastError = errno; }

std::string Join(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string ExeFolder() {
    const char* file = ProgramFileName();
    const char* slash = strrchr(file, '/');
    if (slash == nullptr) return ".";
    if (slash == file) return "/";
    return std::string(file, static_cast<size_t>(slash - file));
}

// Any one of the three entries is enough to mark a folder as holding the program's content.
bool HasContent(const std::string& folder) {
    return SysIsFolder(Join(folder, "faces").c_str()) || SysPathExists(Join(folder, "vorp.faces").c_str()) ||
           SysIsFolder(Join(folder, "addons").c_str());
}

std::string HomeFolder() {
    const char* home = getenv("HOME");
    return home != nullptr && *home != 0 ? home : "/tmp";
}

// The documents folder as the user's folder settings name it: XDG_DOCUMENTS_DIR from the
// environment or from user-dirs.dirs, else ~/Documents.
std::string FindDocumentsFolder() {
    const char* env = getenv("XDG_DOCUMENTS_DIR");
    if (env != nullptr && *env == '/') return env;
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string dirs = (config != nullptr && *config == '/' ? std::string(config) : HomeFolder() + "/.config") +
                       "/user-dirs.dirs";
    if (FILE* f = fopen(dirs.c_str(), "r")) {
        char line[1024];
        std::string found;
        while (fgets(line, sizeof line, f) != nullptr) {
            const char* key = "XDG_DOCUMENTS_DIR=\"";
            if (strncmp(line, key, strlen(key)) != 0) continue;
            std::string value = line + strlen(key);
            size_t quote = value.find('"');
            if (quote == std::string::npos) continue;
            value.resize(quote);
            // "$HOME" is 5 characters long, so "$HOME/Papers" becomes the home folder plus
            // "/Papers". A value that is still relative is dropped, and a later valid line
            // replaces an earlier one.
            if (value.rfind("$HOME", 0) == 0) value = HomeFolder() + value.substr(5);
            if (!value.empty() && value[0] == '/') found = value;
        }
        fclose(f);
        if (!found.empty()) return found;
    }
    return HomeFolder() + "/Documents";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Program folders

const char* ProgramFileName() {
    if (g_programFile.empty()) {
        char buffer[PATH_MAX + 1];
        ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
        // readlink writes no terminating zero, so n gives the length. The fallback "./vorp" makes
        // ExeFolder return ".".
        g_programFile = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("./vorp");
    }
    return g_programFile.c_str();
}

// An executable in /opt/x/bin gets /opt/x/share/vorp when its own folder has no content and that
// shared folder exists; otherwise it keeps its own folder. realpath removes the ".." from the
// result, and the unresolved path serves if that fails.
std::string ContentFolderFor(const char* executableFolder) {
    std::string exe = executableFolder != nullptr ? executableFolder : ".";
    std::string shared = exe + "/../share/vorp";
    if (HasContent(exe) || !SysIsFolder(shared.c_str())) return exe;
    char real[PATH_MAX];
    return realpath(shared.c_str(), real) != nullptr ? std::string(real) : shared;
}

const char* ProgramFolder() {
    if (g_programFolder.empty()) g_programFolder = ContentFolderFor(ExeFolder().c_str());
    return g_programFolder.c_str();
}

// Null or an empty path clears the stored folder, so the next ProgramFolder call works it out
// again.
void SetProgramFolder(const char* path) { g_programFolder = path != nullptr ? path : ""; }

// The next call overwrites the returned text, so copy it before asking for a second folder.
const char* ProgramSubFolder(const char* name) {
    static std::string shared;
    shared = Join(ProgramFolder(), name != nullptr ? name : "");
    return shared.c_str();
}

const char* TemporaryFolder() {
    static std::string folder;
    folder = Join(UserDataFolder(), "temporary");
    SysMakeFolder(folder.c_str());
    return folder.c_str();
}

// The named folder of the program's faces, kept in the caller's buffer.
static const char* FacesSubfolder(std::string& folder, const char* name) {
    folder = Join(Join(ProgramFolder(), "faces"), name);
    return folder.c_str();
}

const char* TemplatesFolder() {
    static std::string folder;
    return FacesSubfolder(folder, "templates");
}

const char* ExtrasFolder() {
    static std::string folder;
    return FacesSubfolder(folder, "extras");
}

const char* ImagesFolder() {
    static std::string folder;
    return FacesSubfolder(folder, "images");
}

const char* CommonFaceFolder() {
    static std::string folder;
    return FacesSubfolder(folder, "common");
}

// Built anew on each call, so a change through SetEditionName or SetProgramFolder shows at the
// next call.
const char* CurrentFaceFolder() {
    static std::string folder;
    return FacesSubfolder(folder, GetEditionName());
}

// Runs its lookup once, at the first call; later changes to the environment have no effect. A
// relative XDG_DATA_HOME is ignored in favour of ~/.local/share.
const char* AppDataFolder() {
    static std::string folder = [] {
        const char* data = getenv("XDG_DATA_HOME");
        std::string f = data != nullptr && *data == '/' ? std::string(data) : HomeFolder() + "/.local/share";
        SysMakeFolder(f.c_str());
        return f;
    }();
    return folder.c_str();
}

const char* DocumentsFolder() {
    static std::string folder = FindDocumentsFolder();
    return folder.c_str();
}

const char* UserDataFolder() {
    static std::string folder = [] {
        std::string f = Join(AppDataFolder(), kProgramShortName);
        SysMakeFolder(f.c_str());
        return f;
    }();
    return folder.c_str();
}

void StartLogFile() { SysRemoveFile(Join(UserDataFolder(), "vorp.log").c_str()); }

const char* UserDocumentsFolder() {
    static std::string folder = [] {
        std::string f = Join(DocumentsFolder(), kProgramShortName);
        SysMakeFolder(f.c_str());
        return f;
    }();
    return folder.c_str();
}

void SetBaseFolder(const char* path) { g_baseOverride = path != nullptr ? path : ""; }
const char* BaseFolderOverride() { return g_baseOverride.c_str(); }

// Accepts backslashes as separators and looks up relative paths under ProgramFolder, not the
// current directory. Letter case must match.
bool FileExists(const char* path) {
    if (path == nullptr || *path == 0) return false;
    std::string full = path;
    std::replace(full.begin(), full.end(), '\\', '/');
    if (full[0] != '/') {
        std::string joined = Join(ProgramFolder(), full.c_str());
        return SysPathExists(joined.c_str());
    }
    return SysPathExists(full.c_str());
}

const char* GetEditionName() { return g_edition.c_str(); }
void SetEditionName(const char* name) { g_edition = name != nullptr && *name != 0 ? name : "common"; }

// ---------------------------------------------------------------------------------------------
// Raw file access

int SysOpenRead(const char* path) {
    // Opened without waiting, so that a FIFO without a writer cannot hold the program; only regular
    // files are read (a device or FIFO never ends, a folder is no file).
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Fail();
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        Fail();
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        g_lastError = S_ISDIR(st.st_mode) ? EISDIR : kErrorNotRegularFile;
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;  // the file is there: no search for it by case
        return -1;
    }
    // O_NONBLOCK was wanted for the open alone, so it is taken off before the caller gets the
    // descriptor.
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

int SysOpenReadWrite(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail();
    return fd;
}

int SysCreate(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail();
    return fd;
}

// Fails when the last part of the path is a symbolic link, so the file a link points to is neither
// emptied nor written. Links in the folders before it are still followed.
int SysCreateNoFollow(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) Fail();
    return fd;
}

int SysOpenFolder(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail();
    return fd;
}

bool SysClose(int fd) {
    // A negative descriptor counts as already closed, so callers may pass one from a failed open.
    if (fd < 0 || close(fd) == 0) return true;
    Fail();
    return false;
}

// The copy shares its file position with the original: SysSetPointer or SysRead on one moves both.
int SysDuplicate(int fd) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) Fail();
    return copy;
}

// Repeats pread until n bytes have arrived or the file ends, so a result below n means the end was
// reached. An error gives -1 even after some bytes were read. The descriptor's own position is
// neither used nor moved.
int64_t SysReadAt(int fd, void* buffer, int64_t n, int64_t offset) {
    int64_t done = 0;
    auto* to = static_cast<char*>(buffer);
    while (done < n) {
        ssize_t got = pread(fd, to + done, static_cast<size_t>(n - done), static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail();
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t SysWriteAt(int fd, const void* buffer, int64_t n, int64_t offset) {
    int64_t done = 0;
    const auto* from = static_cast<const char*>(buffer);
    while (done < n) {
        ssize_t put = pwrite(fd, from + done, static_cast<size_t>(n - done), static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            Fail();
            return -1;
        }
        // Without this exit a write that makes no progress would repeat forever; pwrite sets no
        // errno here, so EIO stands in.
        if (put == 0) {
            g_lastError = EIO;
            return -1;
        }
        done += put;
    }
    return done;
}

// Sets the position that SysRead continues from; SysReadAt and SysWriteAt take their own offset.
bool SysSetPointer(int fd, int64_t offset) {
    if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        Fail();
        return false;
    }
    return true;
}

int64_t SysFileSize(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        Fail();
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

const char* SysErrorText() {
    return g_lastError == kErrorNotRegularFile ? "Not a regular file" : strerror(g_lastError);
}
void SysSetError(int code) { g_lastError = code; }

// Clears away temporary files that earlier runs left behind. For "/d/save.XXXXXX" the folder is
// "/d" and the prefix "save.", so names of exactly 5 + 6 = 11 characters beginning with "save."
// qualify. They are removed only when last modified more than maxAgeSeconds ago, which spares a
// file another process is still writing.
void SysRemoveStaleTemporaries(const char* tempPattern, int64_t maxAgeSeconds) {
    std::string pattern = tempPattern != nullptr ? tempPattern : "";
    constexpr size_t kRandomPart = 6;  // "XXXXXX"
    if (pattern.size() < kRandomPart) return;
    size_t slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
    std::string prefix = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
    prefix.resize(prefix.size() - kRandomPart);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    time_t now = time(nullptr);
    while (dirent* e = readdir(dir)) {
        size_t n = strlen(e->d_name);
        if (n != prefix.size() + kRandomPart || strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link is not a regular file here and
        // stays.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > maxAgeSeconds)
            unlink(path.c_str());
    }
    closedir(dir);
}

// Writes a temporary file and renames it over path, so a reader finds either the old content or
// the complete new one. The pattern must end in XXXXXX and lie on the same file system as path, or
// the rename fails. On an error the temporary file is removed and path keeps its old content.
// firstStep marks a failure to create the temporary file.
CSysFileResult SysWriteFileAtomically(const char* path, const void* data, size_t size, const char* tempPattern,
                                          bool shared) {
    CSysFileResult result;
    SysRemoveStaleTemporaries(tempPattern, kStaleTemporarySeconds);
    std::string temp = tempPattern;
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        result.firstStep = true;
        return result;
    }
    // mkostemp gives access to the owner alone. A shared file takes the mode of the file it
    // replaces, or the one a new file would get: with a umask of 022, 0666 becomes 0644.
    if (shared) {
        struct stat existing;
        if (stat(path, &existing) == 0) {
            fchmod(fd, existing.st_mode & 07777);
        } else {
            // umask can only be read by setting it, hence the second call that puts it back.
            mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
        }
    }
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    int error = 0;
    while (done < size) {
        ssize_t w = write(fd, bytes + done, size - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<size_t>(w);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave path naming an
    // incomplete file.
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), path) != 0) error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        result.error = error;
        return result;
    }
    std::string folder = path;
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
    // Syncing the folder makes the rename itself last through a crash. A failure here is not
    // reported, as the new file is already in place.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return result;
}

// Empties out first and then reads to the end of the file. After a read error, out still holds the
// part read before it, so check the result's error; firstStep tells a failed open from a failed
// read.
CSysFileResult SysReadWholeFile(const char* path, std::string& out) {
    CSysFileResult result;
    out.clear();
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        result.firstStep = true;
        return result;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            break;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return result;
}

// A single read at the current position, repeated only when a signal interrupts it. It may return
// fewer than n bytes, and 0 means the end of the file.
int64_t SysRead(int fd, void* buffer, int64_t n) {
    ssize_t got;
    do {
        got = read(fd, buffer, static_cast<size_t>(n));
    } while (got < 0 && errno == EINTR);
    if (got < 0) Fail();
    return got;
}

bool SysRemoveFile(const char* path) { return path != nullptr && unlink(path) == 0; }

bool SysPathExists(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0;
}

bool SysIsFolder(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool SysMakeFolder(const char* path) {
    if (path == nullptr || *path == 0) return false;
    std::string p = path;
    // Creates each parent in turn: "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4. Starting at 1
    // skips the leading slash.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                Fail();
                return false;
            }
        }
    }
    // EEXIST is accepted above even when the existing entry is a file, so this check decides the
    // result.
    return SysIsFolder(path);
}

// Walks the path part by part, taking an exact name where it exists and otherwise the first folder
// entry that differs only in case. With faces/main.bmp on disk, "Faces/Main.BMP" grows from "." to
// "./faces" and "./faces/main.bmp", and comes out as "faces/main.bmp". Empty parts and "." are
// skipped.
bool SysResolveNoCase(const char* path, std::string& out) {
    if (path == nullptr || *path == 0) return false;
    std::string p = path;
    std::string done = p[0] == '/' ? "" : ".";
    size_t i = p[0] == '/' ? 1 : 0;
    while (i <= p.size()) {
        size_t end = p.find('/', i);
        if (end == std::string::npos) end = p.size();
        std::string part = p.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        std::string folder = done.empty() ? "/" : done;
        std::string exact = Join(folder, part.c_str());
        if (part == ".." || SysPathExists(exact.c_str())) {
            done = exact;
            continue;
        }
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) return false;
        std::string match;
        while (dirent* e = readdir(dir)) {
            if (strcasecmp(e->d_name, part.c_str()) == 0) {
                match = e->d_name;
                break;
            }
        }
        closedir(dir);
        if (match.empty()) return false;
        done = Join(folder, match.c_str());
    }
    // Takes off the "./" that the walk put before a relative path, unless the caller wrote it.
    if (done.rfind("./", 0) == 0 && p.rfind("./", 0) != 0) done = done.substr(2);
    out = done;
    return SysPathExists(done.c_str());
}

// ---------------------------------------------------------------------------------------------
// Folder listing

int SysFindFiles(const char* pattern, void (*found)(const CFindRecord&, void*), void* context) {
    if (pattern == nullptr || *pattern == 0) return 0;
    std::string p = pattern;
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
    if (mask.empty()) return 0;
    // fnmatch would demand a dot for "*.*", leaving out names without an extension.
    if (mask == "*.*") mask = "*";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        Fail();
        return 0;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        // Names that would not fit the record with their closing zero are left out, which keeps
        // the memcpy below within bounds.
        if (strlen(e->d_name) >= sizeof(CFindRecord::name)) continue;
        if (fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD) == 0) names.emplace_back(e->d_name);
    }
    closedir(dir);
    // readdir gives no useful order, so names are sorted without regard to case. The folder is
    // already closed by now, so the callback may change its contents.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    int delivered = 0;
    for (const std::string& name : names) {
        CFindRecord record{};
        struct stat st;
        std::string full = Join(folder, name.c_str());
        // An entry that has vanished since the listing, or a link without a target, is passed over
        // and not counted.
        if (stat(full.c_str(), &st) != 0) continue;
        record.attributes = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeNormal;
        uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        // The size is split into two 32-bit halves: 5368709120 bytes give sizeHigh 1 and sizeLow
        // 1073741824.
        record.sizeHigh = static_cast<uint32_t>(size >> 32);
        record.sizeLow = static_cast<uint32_t>(size);
        record.writeTime = static_cast<int64_t>(st.st_mtime);
        memcpy(record.name, name.c_str(), name.size() + 1);
        found(record, context);
        ++delivered;
    }
    return delivered;
}
