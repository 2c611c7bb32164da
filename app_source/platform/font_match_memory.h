// Face matches kept across runs. Reading fontconfig's configuration (dozens of XML files on a usual
// desktop) is most of what a start of the program costs, while the few faces its windows ask for are
// the same from one start to the next. The answers of a run are kept in the user's cache folder with
// what they were made from: the configuration files fontconfig read and the folders they lie in, the
// font folders it scanned (a folder's time changes when a font is added or removed in it, the rule
// fontconfig's own caches go by), the places where a user's own configuration would be read, and the
// variables that steer fontconfig. A later run that finds all of that unchanged answers from the file
// without starting fontconfig; any change, or a damaged file, and everything is asked anew.
#pragma once

#include <string>
#include <unordered_map>

struct CFontMatch {
    bool ok = false;  // false: fontconfig found nothing acceptable for the description
    std::string file;
    int index = 0;
    std::string family;
    int weight = 0;
    int slant = 0;
    std::string format;
};

class CFontMatchMemory {
public:
    // Takes the answers of a file Save wrote; false, keeping nothing, when the file is missing or
    // damaged or anything the answers were made from differs now.
    bool Load(const std::string& path);
    // Writes the answers and what they were made from (fontconfig must have been started), through a
    // temporary file renamed over the old one; false when it could not be written.
    bool Save(const std::string& path) const;

    const CFontMatch* Find(const std::string& key) const;
    void Add(std::string key, CFontMatch match);

private:
    std::unordered_map<std::string, CFontMatch> answers_;
};

// Where the program keeps its answers: $XDG_CACHE_HOME/VORP/font-matches (or under ~/.cache).
std::string FontMatchMemoryPath();
