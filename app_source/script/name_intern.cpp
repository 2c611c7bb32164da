/*
 * Keeps a process-wide table of names so that equal texts share one address. InternScriptName
 * looks a text up and, on a miss, copies it into a block and records the copy;
 * FindInternedScriptName does the lookup alone. No lock guards the table, so callers on several
 * threads must take turns.
 */
#include "script/name_intern.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

// Texts live in blocks that are never freed; the map's keys point into them.
struct NameTable {
    std::unordered_map<std::string_view, const char*> names;
    char* block = nullptr;
    size_t left = 0;

    const char* Store(std::string_view text) {
        size_t need = text.size() + 1;
        // What is left of the old block stays unused; a need above 4096 gets a block of its exact
        // size.
        if (need > left) {
            size_t size = need > 4096 ? need : 4096;
            block = new char[size];
            left = size;
        }
        char* copy = block;
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = 0;
        block += need;
        left -= need;
        return copy;
    }
};

NameTable& Table() {
    // Never destroyed: interned names may be read while the program ends.
    static NameTable* table = new NameTable();
    return *table;
}

}  // namespace

const char* InternScriptName(const char* name) {
    if (!name) return nullptr;
    NameTable& table = Table();
    std::string_view key(name);
    auto found = table.names.find(key);
    if (found != table.names.end()) return found->second;
    const char* copy = table.Store(key);
    // The key must view the stored copy, since the caller's buffer may not last.
    table.names.emplace(std::string_view(copy, key.size()), copy);
    return copy;
}

const char* FindInternedScriptName(const char* name) {
    if (!name) return nullptr;
    NameTable& table = Table();
    auto found = table.names.find(std::string_view(name));
    return found != table.names.end() ? found->second : nullptr;
}
