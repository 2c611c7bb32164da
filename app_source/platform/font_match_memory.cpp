/*
 * Keeps font matches in one text file that is good only as long as its surroundings are unchanged.
 * Save writes a header, the steering variables, a time and size stamp for each path the answers
 * depend on, the answers and an end mark; Load reads the same records in that order and compares
 * variables and stamps with the present before it takes an answer. Both sides must agree on the
 * record layout and on the order of kVariables, so a change to the layout needs a new header text.
 * Find and Add work on the map in memory alone.
 */
#include "platform/font_match_memory.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "platform/folders.h"

namespace {

constexpr char kHeader[] = "VORP font matches 1\n";
constexpr std::string_view kEnd = "end\n";
// A file larger than this is not one Save wrote.
constexpr size_t kLargestFile = 4 << 20;

// The variables that change which configuration fontconfig reads, or how it matches (the language of
// a match comes from the locale).
constexpr const char* kVariables[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",
                                      "LC_ALL",          "LC_CTYPE",        "LANG",               "HOME",
                                      "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// What a path was when the answers were made: whether it was there, its time and (for a file) size.
struct Stamp {
    long long present = 0, seconds = 0, nanoseconds = 0, size = 0;
    bool operator==(const Stamp&) const = default;
};

// A path that cannot be read gives the all-zero stamp, so a file that was missing and has since
// appeared compares unequal. A folder's size is stored as 0, which leaves its time to show a
// change.
Stamp StampOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {};
    return {1, static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_mtim.tv_nsec),
            S_ISDIR(st.st_mode) ? 0 : static_cast<long long>(st.st_size)};
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The strings belong to fontconfig's list, so they are copied before FcStrListDone frees it. With
// withFolder, /etc/fonts/conf.d/10-a.conf also adds /etc/fonts/conf.d, whose time changes when a
// file is added beside it.
void AddList(FcStrList* list, std::set<std::string>& paths, bool withFolder) {
    if (!list) return;
    while (const FcChar8* item = FcStrListNext(list)) {
        const std::string path = reinterpret_cast<const char*>(item);
        paths.insert(path);
        if (withFolder) paths.insert(FolderOf(path));
    }
    FcStrListDone(list);
}

// Every path whose change could change an answer (fontconfig is started).
std::set<std::string> Dependencies() {
    std::set<std::string> paths;
    FcConfig* config = FcConfigGetCurrent();
    AddList(FcConfigGetConfigFiles(config), paths, true);
    AddList(FcConfigGetConfigDirs(config), paths, false);
    AddList(FcConfigGetFontDirs(config), paths, false);
    // A user's own configuration, read by a later run once it is there.
    const char* home = getenv("HOME");
    const char* config_home = getenv("XDG_CONFIG_HOME");
    std::string user_config;
    if (config_home && config_home[0] == '/')
        user_config = config_home;
    else if (home && *home)
        user_config = std::string(home) + "/.config";
    // These paths are listed whether or not they exist; a missing one is stamped as absent, and
    // creating it later makes the saved answers out of date.
    if (!user_config.empty()) {
        paths.insert(user_config + "/fontconfig");
        paths.insert(user_config + "/fontconfig/fonts.conf");
        paths.insert(user_config + "/fontconfig/conf.d");
    }
    if (home && *home) {
        paths.insert(std::string(home) + "/.fonts.conf");
        paths.insert(std::string(home) + "/.fonts.conf.d");
        paths.insert(std::string(home) + "/.fonts");
    }
    return paths;
}

// Writes one line of numbers followed by the text lengths, then the texts run together.
// AppendRecord(out, 'v', {1}, {"LANG", "C"}) gives "v 1 4 1", a newline, "LANGC" and a newline.
// With the lengths in front a text may hold spaces, newlines or zero bytes, and the keys MatchFace
// makes do contain zero bytes.
void AppendRecord(std::string& out, char kind, std::initializer_list<long long> numbers,
                  std::initializer_list<std::string_view> texts) {
    out += kind;
    for (long long n : numbers) out += ' ' + std::to_string(n);
    for (std::string_view t : texts) out += ' ' + std::to_string(t.size());
    out += '\n';
    for (std::string_view t : texts) out.append(t);
    out += '\n';
}

// Reads the records of a file back, one at a time.
class CRecordReader {
public:
    explicit CRecordReader(std::string_view text) : text_(text) {}
    std::string_view Rest() const { return text_.substr(at_); }
    // A record of the kind with numbers.size() numbers and texts.size() texts; false when the next
    // record is anything else.
    bool Next(char kind, std::vector<long long>& numbers, std::vector<std::string_view>& texts) {
        const size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos || end == at_ || text_[at_] != kind) return false;
        std::vector<long long> fields;
        const std::string line(text_.substr(at_ + 1, end - at_ - 1));
        for (const char* p = line.c_str(); *p != '\0';) {
            if (*p != ' ') return false;
            char* stop = nullptr;
            errno = 0;
            const long long value = strtoll(p + 1, &stop, 10);
            if (stop == p + 1 || errno != 0) return false;
            fields.push_back(value);
            p = stop;
        }
        // The caller's vector sizes say how many fields to expect, so both have to be sized before
        // the call.
        if (fields.size() != numbers.size() + texts.size()) return false;
        size_t at = end + 1;
        for (size_t i = 0; i < numbers.size(); i++) numbers[i] = fields[i];
        for (size_t i = 0; i < texts.size(); i++) {
            const long long length = fields[numbers.size() + i];
            // at is at most text_.size() here, so the subtraction cannot wrap, and a damaged
            // length is refused before substr uses it.
            if (length < 0 || static_cast<unsigned long long>(length) > text_.size() - at) return false;
            texts[i] = text_.substr(at, static_cast<size_t>(length));
            at += static_cast<size_t>(length);
        }
        if (at >= text_.size() || text_[at] != '\n') return false;
        // The position moves only once the record has been read whole.
        at_ = at + 1;
        return true;
    }
    char Peek() const { return at_ == text_.size() ? '\0' : text_[at_]; }

private:
    // A view of the caller's string: it and the texts handed out by Next are good only while that
    // string lives.
    std::string_view text_;
    size_t at_ = 0;
};

bool ReadWhole(const std::string& path, std::string& out) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    char chunk[16384];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0 && out.size() <= kLargestFile) out.append(chunk, got);
    const bool ok = !ferror(file) && out.size() <= kLargestFile;
    fclose(file);
    return ok;
}

}  // namespace

bool CFontMatchMemory::Load(const std::string& path) {
    std::string text;
    if (!ReadWhole(path, text) || text.compare(0, sizeof kHeader - 1, kHeader) != 0) return false;
    CRecordReader reader(std::string_view(text).substr(sizeof kHeader - 1));
    std::vector<long long> numbers;
    std::vector<std::string_view> texts;
    // The variables, each of them, in order, as they are now ("present" 0 for an unset one).
    for (const char* name : kVariables) {
        numbers.assign(1, 0);
        texts.assign(2, {});
        if (!reader.Next('v', numbers, texts) || texts[0] != name) return false;
        const char* value = getenv(name);
        // An unset variable and an empty one both store an empty text; the number before it tells
        // them apart.
        if ((numbers[0] != 0) != (value != nullptr) || (value && texts[1] != value)) return false;
    }
    // The paths, as they are now.
    while (reader.Peek() == 'd') {
        numbers.assign(4, 0);
        texts.assign(1, {});
        if (!reader.Next('d', numbers, texts)) return false;
        const Stamp was{numbers[0], numbers[1], numbers[2], numbers[3]};
        if (!(StampOf(std::string(texts[0])) == was)) return false;
    }
    // Answers gather in a local map, so a failure further on leaves answers_ as it was.
    std::unordered_map<std::string, CFontMatch> answers;
    while (reader.Peek() == 'a') {
        numbers.assign(4, 0);
        texts.assign(4, {});
        if (!reader.Next('a', numbers, texts)) return false;
        CFontMatch match;
        match.ok = numbers[0] != 0;
        match.index = static_cast<int>(numbers[1]);
        match.weight = static_cast<int>(numbers[2]);
        match.slant = static_cast<int>(numbers[3]);
        match.file = texts[1];
        match.family = texts[2];
        match.format = texts[3];
        answers[std::string(texts[0])] = std::move(match);
    }
    // The end mark: a file cut between two records is not taken as a shorter one.
    if (reader.Rest() != kEnd) return false;
    answers_ = std::move(answers);
    return true;
}

bool CFontMatchMemory::Save(const std::string& path) const {
    std::string out = kHeader;
    for (const char* name : kVariables) {
        const char* value = getenv(name);
        AppendRecord(out, 'v', {value != nullptr}, {name, value ? value : ""});
    }
    std::set<std::string> paths = Dependencies();
    // A font file rewritten in place need not change its folder's time, so the matched files are
    // stamped themselves.
    for (const auto& [key, match] : answers_)
        if (match.ok) paths.insert(match.file);
    for (const std::string& dependency : paths) {
        const Stamp stamp = StampOf(dependency);
        AppendRecord(out, 'd', {stamp.present, stamp.seconds, stamp.nanoseconds, stamp.size}, {dependency});
    }
    for (const auto& [key, match] : answers_)
        AppendRecord(out, 'a', {match.ok, match.index, match.weight, match.slant},
                     {key, match.file, match.family, match.format});
    out += kEnd;
    if (!MakeFolders(FolderOf(path))) return false;
    // The process number keeps two running programs from writing the same temporary, and being in
    // the same folder lets rename replace the old file in one step.
    const std::string temporary = path + "." + std::to_string(getpid());
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose comes first so that the file is closed even after a short write; it also flushes the
    // last bytes, so its failure counts as a failed write.
    if (fclose(file) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The pointer leads into the map and is good until that answer is replaced or Load succeeds.
const CFontMatch* CFontMatchMemory::Find(const std::string& key) const {
    auto found = answers_.find(key);
    return found == answers_.end() ? nullptr : &found->second;
}

void CFontMatchMemory::Add(std::string key, CFontMatch match) {
    answers_[std::move(key)] = std::move(match);
}

std::string FontMatchMemoryPath() { return UserCacheFolder() + "/font-matches"; }
