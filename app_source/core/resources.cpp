/*
 * Keeps a table of byte blocks by id, starting with a default palette computed at compile time.
 * Lookup, registration and hiding all go through Find; the table stores only pointers and never
 * copies the bytes.
 */
#include "core/resources.h"

#include <array>
#include <vector>

namespace {

// The 216 colours of the cube of the levels 0, 51, ..., 255 (red slowest, blue fastest); entries 216
// to 255 black.
constexpr std::array<uint8_t, 768> MakeDefaultPalette() {
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 216; ++i) {
        // The index is read as three base-6 digits: 44 is 1, 1, 2 and gives 51, 51, 102.
        palette[i * 3] = static_cast<uint8_t>(51 * (i / 36));
        palette[i * 3 + 1] = static_cast<uint8_t>(51 * ((i / 6) % 6));
        palette[i * 3 + 2] = static_cast<uint8_t>(51 * (i % 6));
    }
    return palette;
}

constexpr std::array<uint8_t, 768> kDefaultPalette = MakeDefaultPalette();

struct Resource {
    int32_t id;
    const uint8_t* bytes;
    int32_t size;
    bool hidden;
};

std::vector<Resource>& Resources() {
    // Created on first use, so a resource can be registered even while other static objects are
    // being set up.
    static std::vector<Resource> resources = {
        {kDefaultPaletteResource, kDefaultPalette.data(), static_cast<int32_t>(kDefaultPalette.size()), false},
    };
    return resources;
}

Resource* Find(int32_t id) {
    for (Resource& r : Resources())
        if (r.id == id)
            return &r;
    return nullptr;
}

}  // namespace

const uint8_t* FindBinaryResource(int32_t id, int32_t* size) {
    Resource* r = Find(id);
    if (r == nullptr || r->hidden)
        return nullptr;
    if (size != nullptr)
        *size = r->size;
    return r->bytes;
}

void RegisterBinaryResource(int32_t id, const uint8_t* bytes, int32_t size) {
    if (Resource* r = Find(id)) {
        // Replacing keeps the hidden flag, so a hidden resource stays hidden with its new bytes.
        r->bytes = bytes;
        r->size = size;
        return;
    }
    Resources().push_back({id, bytes, size, false});
}

void HideBinaryResource(int32_t id, bool hidden) {
    if (Resource* r = Find(id))
        r->hidden = hidden;
}
