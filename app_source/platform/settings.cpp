/*
 * Keeps the user's settings in memory and mirrors changes into one text file. A read loads the
 * file through EnsureLoaded if that has not happened yet, then looks only at g_store. A change
 * goes through ApplyChange: take the lock file, reload when the file's stamp shows that another
 * process wrote it, change the memory, write the whole file anew. Serialize and Parse share one
 * text form and must be altered together. The lock works between processes; g_store and
 * g_generation have no mutex, so calls must not overlap between threads.
 */
#include "platform/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/report.h"

namespace {

constexpr const char kHeader[] = "VORP settings 1";
// Last line of a complete file: Parse refuses a text without it, so a file cut short counts as
// damaged.
constexpr const char kTrailer[] = "end";
constexpr const char kFileName[] = "settings";
// Used by both WriteFile and RemoveStaleTempFiles, so that the clean-up is given the same name
// pattern as the writer.
constexpr const char kTempPrefix[] = "settings.tmp.";
constexpr time_t kStaleTempSeconds = 600;

struct Value {
    std::string name;
    SettingValue value;
};

struct Key {
    std::string path;  // as first written
    std::vector<Value> values;
};

// Identity of the file as last read or written, to notice a change made by another process.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    bool operator==(const FileStamp& o) const {
        if (exists != o.exists) return false;
        // Two missing files are equal whatever the other fields hold. For existing ones the inode
        // counts too, because a rename puts another inode in place even when size and time happen
        // to match.
        return !exists || (dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
                           mtime.tv_nsec == o.mtime.tv_nsec);
    }
};

struct Store {
    bool loaded = false;
    bool writesDisabled = false;  // the file exists but could not be read: never replace it
    std::string folder;
    FileStamp stamp;
    std::map<std::string, Key> keys;  // by lower-cased path
};

Store g_store;

std::string Lower(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s) {
        // ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), and the bytes of
        // other UTF-8 characters pass unchanged.
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    return s;
}

std::string FilePath() { return g_store.folder + "/" + kFileName; }

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
    }
    return s;
}

// The format may hold at most two %s; with one, b is ignored. A text beyond 1023 bytes is cut.
void Report(const char* format, const std::string& a, const std::string& b = std::string()) {
    char text[1024];
    snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    PlatformReport(text);
}

// ---- text form ----

void AppendQuoted(std::string& out, const std::string& text) {
    out += '"';
    // Taken as unsigned, or bytes from 0x80 up could be negative and fall under the
    // control-character test. A line feed becomes \x0a, which keeps a value on one line for Parse.
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

int HexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at p; p is left after the closing quote. False when malformed.
bool ParseQuoted(const char*& p, const char* end, std::string& out) {
    if (p >= end || *p != '"') return false;
    ++p;
    out.clear();
    while (p < end && *p != '"') {
        if (*p == '\\') {
            if (p + 1 >= end) return false;
            char e = p[1];
            if (e == '\\' || e == '"') {
                out += e;
                p += 2;
            } else if (e == 'x' && p + 3 < end && HexNibble(p[2]) >= 0 && HexNibble(p[3]) >= 0) {
                out += char(HexNibble(p[2]) * 16 + HexNibble(p[3]));
                p += 4;
            } else {
                return false;
            }
        } else {
            out += *p++;
        }
    }
    if (p >= end) return false;
    ++p;
    return true;
}

std::string Serialize(const std::map<std::string, Key>& keys) {
    std::string out = kHeader;
    out += '\n';
    for (const auto& [lower, key] : keys) {
        out += '[';
        out += key.path;
        out += "]\n";
        for (const Value& v : key.values) {
            AppendQuoted(out, v.name);
            out += '=';
            if (v.value.kind == SettingKind::kNumber) {
                char number[24];
                snprintf(number, sizeof number, "dword:%08x", v.value.number);
                out += number;
            } else if (v.value.kind == SettingKind::kText) {
                AppendQuoted(out, v.value.bytes);
            } else {
                out += "hex:";
                for (size_t i = 0; i < v.value.bytes.size(); ++i) {
                    char hex[4];
                    // The bytes 1 and 255 become hex:01,ff, and an empty value is just hex: with
                    // nothing after it.
                    snprintf(hex, sizeof hex, i ? ",%02x" : "%02x", (unsigned char)v.value.bytes[i]);
                    out += hex;
                }
            }
            out += '\n';
        }
    }
    out += kTrailer;
    out += '\n';
    return out;
}

bool ParseValue(const char* p, const char* end, Value& v) {
    if (!ParseQuoted(p, end, v.name) || p >= end || *p++ != '=') return false;
    size_t left = size_t(end - p);
    if (left >= 6 && memcmp(p, "dword:", 6) == 0) {
        p += 6;
        // Exactly eight digits, as Serialize writes them (255 is dword:000000ff), so n cannot
        // overflow its 32 bits.
        if (end - p != 8) return false;
        uint32_t n = 0;
        for (; p < end; ++p) {
            int h = HexNibble(*p);
            if (h < 0) return false;
            n = n * 16 + uint32_t(h);
        }
        v.value.kind = SettingKind::kNumber;
        v.value.number = n;
        return true;
    }
    if (left >= 4 && memcmp(p, "hex:", 4) == 0) {
        p += 4;
        v.value.kind = SettingKind::kBinary;
        v.value.bytes.clear();
        while (p < end) {
            // A comma is required before each byte but the first; a missing one fails here, a
            // trailing one at the next test.
            if (!v.value.bytes.empty() && *p++ != ',') return false;
            if (end - p < 2 || HexNibble(p[0]) < 0 || HexNibble(p[1]) < 0) return false;
            v.value.bytes += char(HexNibble(p[0]) * 16 + HexNibble(p[1]));
            p += 2;
        }
        return true;
    }
    v.value.kind = SettingKind::kText;
    return ParseQuoted(p, end, v.value.bytes) && p == end;
}

// Expects the header, then keys and values with blank lines allowed, then the trailer with nothing
// after it. On false, keys may be partly filled, so LoadFile clears them.
bool Parse(const std::string& text, std::map<std::string, Key>& keys) {
    keys.clear();
    size_t pos = 0;
    bool sawHeader = false, sawTrailer = false;
    Key* current = nullptr;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) return false;  // every line ends with a LF, the last one too
        const char* p = text.data() + pos;
        const char* end = text.data() + eol;
        pos = eol + 1;
        std::string line(p, end);
        if (!sawHeader) {
            if (line != kHeader) return false;
            sawHeader = true;
        } else if (sawTrailer) {
            return false;
        } else if (line.empty()) {
            continue;
        } else if (line == kTrailer) {
            sawTrailer = true;
        } else if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            std::string path = line.substr(1, line.size() - 2);
            Key& key = keys[Lower(path.c_str())];
            // Sections whose paths differ only in case share one entry, and the first spelling is
            // kept for writing.
            if (key.path.empty()) key.path = path;
            current = &key;
        } else {
            Value v;
            if (!current || !ParseValue(p, end, v)) return false;
            current->values.push_back(std::move(v));
        }
    }
    return sawTrailer;
}

// ---- file access ----

bool ReadWhole(const std::string& path, std::string& out, int& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    out.clear();
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before close, which may change errno.
            error = errno;
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buffer, size_t(n));
    }
    close(fd);
    return true;
}

void RemoveStaleTempFiles() {
    SysRemoveStaleTemporaries((g_store.folder + "/" + kTempPrefix + "XXXXXX").c_str(), kStaleTempSeconds);
}

// Moves a damaged file aside under a free name; false when that failed.
bool KeepAside(const std::string& path, std::string& kept) {
    for (int i = 1; i < 1000; ++i) {
        kept = path + ".damaged";
        if (i > 1) kept += "." + std::to_string(i);
        struct stat st;
        // A rename would silently replace an existing file, so taken names are passed over:
        // settings.damaged, then settings.damaged.2 up to .999. lstat also sees a link whose
        // target is gone.
        if (lstat(kept.c_str(), &st) == 0) continue;
        return rename(path.c_str(), kept.c_str()) == 0;
    }
    return false;
}

// Reads the file into memory (replacing what memory held).
void LoadFile() {
    g_store.keys.clear();
    std::string path = FilePath();
    // Taken before reading: if another process replaces the file in between, this stamp no longer
    // matches and the next change reloads it.
    g_store.stamp = StampOf(path);
    std::string text;
    int error = 0;
    if (!ReadWhole(path, text, error)) {
        // A file that does not exist is the normal first run: the store starts empty and may be
        // written. Any other error bars writing until SettingsForget, so that settings nobody
        // could read are not overwritten.
        if (error != ENOENT) {
            g_store.writesDisabled = true;
            Report("Cannot read the settings file '%s': %s; settings are not saved in this run", path, strerror(error));
        }
        g_store.stamp = FileStamp();
        return;
    }
    if (Parse(text, g_store.keys)) return;
    g_store.keys.clear();
    std::string kept;
    if (KeepAside(path, kept)) {
        g_store.stamp = FileStamp();
        Report("The settings file '%s' is damaged; it was kept as '%s' and the settings start from their defaults",
               path, kept);
    } else {
        g_store.writesDisabled = true;
        Report("The settings file '%s' is damaged and could not be kept aside; settings are not saved in this run",
               path);
    }
}

// Counts the changes of the values held in memory (writes, deletions, a forgotten store).
uint64_t g_generation = 1;

void EnsureLoaded() {
    if (g_store.loaded) return;
    // Set before the work, so that a failed load is not tried and reported again on each call. The
    // folder must be known before the two calls that follow it.
    g_store.loaded = true;
    g_store.writesDisabled = false;
    g_store.folder = UserConfigFolder();
    RemoveStaleTempFiles();
    LoadFile();
}

// Writes memory to the file: temporary file, flushed, renamed over the file, folder flushed.
bool WriteFile() {
    std::string path = FilePath();
    std::string temp = g_store.folder + "/" + kTempPrefix + "XXXXXX";
    std::string data = Serialize(g_store.keys);
    CSysFileResult written = SysWriteFileAtomically(path.c_str(), data.data(), data.size(), temp.c_str(), false);
    if (written.error != 0) {
        Report("Cannot write the settings file '%s': %s", path, strerror(written.error));
        return false;
    }
    // Remembers our own write, which would otherwise look like another process's and cause a
    // reload.
    g_store.stamp = StampOf(path);
    return true;
}

// Holds the store's lock file while a change is merged and written, so that two running programs
// never lose each other's changes.
class ChangeLock {
public:
    // A separate file is locked because WriteFile renames a new file over the settings: a lock on
    // the settings file itself would stay with the replaced one. flock waits until another holder
    // is done and is repeated when a signal interrupts it.
    ChangeLock() {
        if (!MakeFolders(g_store.folder)) return;
        fd_ = open((g_store.folder + "/settings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
        }
    }
    ~ChangeLock() {
        if (fd_ >= 0) close(fd_);
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

private:
    int fd_ = -1;
};

bool ValidKeyPath(const char* keyPath) {
    if (!keyPath || !*keyPath) return false;
    for (const unsigned char* p = (const unsigned char*)keyPath; *p; ++p) {
        // Serialize writes the path unescaped, so a line feed in it would split the key line and
        // make the file unreadable for Parse.
        if (*p < 0x20 || *p == 0x7f) return false;
    }
    return true;
}

// A null valueName finds the value with the empty name. The pointer leads into key.values and must
// not be used once that list grows or shrinks.
Value* FindValue(Key& key, const char* valueName) {
    std::string lower = Lower(valueName);
    for (Value& v : key.values) {
        if (Lower(v.name.c_str()) == lower) return &v;
    }
    return nullptr;
}

// Merges changes another process wrote since our last look, applies the change and writes the file.
template <typename Change>
bool ApplyChange(const char* keyPath, Change change) {
    EnsureLoaded();
    // Raised before the outcome is known, so a refused or empty change counts too; a reader then
    // merely refreshes once more than needed.
    g_generation++;
    if (!ValidKeyPath(keyPath)) {
        Report("Bad settings key '%s'", keyPath ? keyPath : "");
        return false;
    }
    // Held until return, so that the check, the reload and the write are one step to other
    // programs that take the lock.
    ChangeLock lock;
    // The reload comes before the change, which therefore applies on top of the other process's
    // values. With writing disabled it is skipped, or it would drop changes that live only in
    // memory.
    if (!g_store.writesDisabled && !(StampOf(FilePath()) == g_store.stamp)) LoadFile();
    if (!change()) return true;  // nothing changed
    if (g_store.writesDisabled) return false;
    if (!MakeFolders(g_store.folder)) {
        Report("Cannot create the settings folder '%s': %s", g_store.folder, strerror(errno));
        return false;
    }
    return WriteFile();
}

bool SameValue(const SettingValue& a, const SettingValue& b) {
    return a.kind == b.kind && a.number == b.number && a.bytes == b.bytes;
}

// The value as the store holds it now, when the file is as last read or written; null otherwise.
const SettingValue* CurrentValue(const char* keyPath, const char* valueName) {
    auto it = g_store.keys.find(Lower(keyPath));
    // A differing stamp means that memory may be out of date, so null sends WriteValue through
    // ApplyChange and its reload.
    if (it == g_store.keys.end() || !(StampOf(FilePath()) == g_store.stamp)) return nullptr;
    const Value* v = FindValue(it->second, valueName);
    return v != nullptr ? &v->value : nullptr;
}

bool WriteValue(const char* keyPath, const char* valueName, const SettingValue& value) {
    EnsureLoaded();
    // A value written again as it stands changes nothing: neither the file nor its lock is touched.
    const SettingValue* current = ValidKeyPath(keyPath) ? CurrentValue(keyPath, valueName) : nullptr;
    if (current != nullptr && SameValue(*current, value)) return true;
    return ApplyChange(keyPath, [&] {
        Key& key = g_store.keys[Lower(keyPath)];
        if (key.path.empty()) key.path = keyPath;
        if (Value* v = FindValue(key, valueName)) {
            // Tested again because the reload in ApplyChange may have brought in the same value
            // from another process.
            if (SameValue(v->value, value)) return false;
            v->value = value;
        } else {
            key.values.push_back(Value{valueName ? valueName : "", value});
        }
        return true;
    });
}

}  // namespace

bool SettingsRead(const char* keyPath, const char* valueName, SettingValue* out) {
    EnsureLoaded();
    // A null or empty path finds nothing, since neither ValidKeyPath nor Parse lets an empty path
    // into the store.
    auto it = g_store.keys.find(Lower(keyPath));
    if (it == g_store.keys.end()) return false;
    Value* v = FindValue(it->second, valueName);
    if (!v) return false;
    if (out) *out = v->value;
    return true;
}

bool SettingsKeyExists(const char* keyPath) {
    EnsureLoaded();
    // A key stays after its last value is deleted, and Serialize still writes it.
    return g_store.keys.count(Lower(keyPath)) != 0;
}

bool SettingsWriteNumber(const char* keyPath, const char* valueName, uint32_t number) {
    SettingValue v;
    v.kind = SettingKind::kNumber;
    v.number = number;
    return WriteValue(keyPath, valueName, v);
}

bool SettingsWriteText(const char* keyPath, const char* valueName, const char* text) {
    SettingValue v;
    v.kind = SettingKind::kText;
    v.bytes = text ? text : "";
    return WriteValue(keyPath, valueName, v);
}

bool SettingsWriteBinary(const char* keyPath, const char* valueName, const void* data, size_t size) {
    SettingValue v;
    v.kind = SettingKind::kBinary;
    if (size) v.bytes.assign(static_cast<const char*>(data), size);
    return WriteValue(keyPath, valueName, v);
}

bool SettingsDeleteValue(const char* keyPath, const char* valueName) {
    return ApplyChange(keyPath, [&] {
        auto it = g_store.keys.find(Lower(keyPath));
        if (it == g_store.keys.end()) return false;
        Value* v = FindValue(it->second, valueName);
        if (!v) return false;
        it->second.values.erase(it->second.values.begin() + (v - it->second.values.data()));
        return true;
    });
}

bool SettingsDeleteTree(const char* keyPath) {
    return ApplyChange(keyPath, [&] {
        std::string lower = Lower(keyPath);
        // The backslash spares siblings: deleting a\b removes a\b\c but not a\bc.
        std::string below = lower + "\\";
        bool changed = false;
        // The whole map is scanned, since a key and those below it need not be neighbours: "a b"
        // sorts between "a" and "a\c", a space coming before a backslash.
        for (auto it = g_store.keys.begin(); it != g_store.keys.end();) {
            if (it->first == lower || it->first.compare(0, below.size(), below) == 0) {
                it = g_store.keys.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        return changed;
    });
}

std::string SettingsFilePath() {
    EnsureLoaded();
    return FilePath();
}

void SettingsForget() {
    // Also lifts writesDisabled and drops changes that were never saved. The counter lives outside
    // Store, so it goes on rising instead of returning to a number that a reader may still hold.
    g_store = Store();
    g_generation++;
}

uint64_t SettingsGeneration() { return g_generation; }
