// Our own small GIF pictures for the picture entities (euro, bullets, big drop) and list bullets.

#include "page/page_pictures.h"

#include "core/markup.h"
#include "core/resources.h"
#include "object/unit.h"
#include "raster/formats/image_formats.h"

namespace {

// Keeps a few small GIF pictures in the program itself and hands them out as image units by
// resource id. The bytes are first registered as binary resources; a picture is then loaded
// through its id when it is first asked for, and the loaded unit is kept in the shared table for
// later requests.
const uint8_t kPicture107[] = {
    71, 73, 70, 56, 57, 97, 12, 0, 12, 0, 129, 0, 0, 255, 255, 255, 0, 64, 200, 0, 0, 0, 0, 0, 0, 33, 249, 4, 1,
    0, 0, 0, 0, 44, 0, 0, 0, 0, 12, 0, 12, 0, 0, 2, 82, 4, 8, 16, 32, 64, 128, 0, 1, 2, 4, 8, 16, 32, 64, 128, 0,
    17, 6, 4, 8, 16, 32, 64, 132, 1, 1, 2, 4, 136, 48, 97, 194, 128, 0, 1, 34, 76, 152, 48, 32, 64, 128, 9, 19,
    38, 76, 8, 16, 96, 194, 132, 9, 19, 2, 4, 152, 48, 97, 194, 132, 0, 1, 34, 76, 152, 48, 32, 64, 128, 8, 19,
    38, 12, 8, 16, 32, 64, 128, 0, 1, 2, 5, 0, 59};
const uint8_t kPicture146[] = {
    71, 73, 70, 56, 57, 97, 7, 0, 9, 0, 129, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 33, 249, 4, 1, 0, 0,
    0, 0, 44, 0, 0, 0, 0, 7, 0, 9, 0, 0, 2, 36, 4, 152, 48, 33, 192, 128, 0, 17, 6, 4, 8, 16, 97, 194, 132, 0, 3,
    2, 4, 136, 48, 97, 64, 128, 1, 1, 2, 4, 24, 16, 32, 66, 128, 9, 19, 162, 0, 59};
const uint8_t kPicture147[] = {
    71, 73, 70, 56, 57, 97, 7, 0, 7, 0, 129, 0, 0, 255, 255, 255, 220, 0, 0, 0, 0, 0, 0, 0, 0, 33, 249, 4, 1, 0,
    0, 0, 0, 44, 0, 0, 0, 0, 7, 0, 7, 0, 0, 2, 29, 4, 8, 16, 32, 192, 132, 9, 3, 34, 76, 152, 16, 96, 194, 132, 1,
    17, 38, 76, 8, 48, 97, 194, 128, 0, 1, 2, 68, 1, 0, 59};
const uint8_t kPicture148[] = {
    71, 73, 70, 56, 57, 97, 7, 0, 7, 0, 129, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 33, 249, 4, 1, 0, 0,
    0, 0, 44, 0, 0, 0, 0, 7, 0, 7, 0, 0, 2, 29, 4, 8, 16, 32, 192, 132, 9, 3, 34, 76, 152, 16, 96, 194, 132, 1,
    17, 38, 76, 8, 48, 97, 194, 128, 0, 1, 2, 68, 1, 0, 59};
const uint8_t kPicture149[] = {
    71, 73, 70, 56, 57, 97, 7, 0, 7, 0, 129, 0, 0, 255, 255, 255, 0, 0, 220, 0, 0, 0, 0, 0, 0, 33, 249, 4, 1, 0,
    0, 0, 0, 44, 0, 0, 0, 0, 7, 0, 7, 0, 0, 2, 29, 4, 8, 16, 32, 192, 132, 9, 3, 34, 76, 152, 16, 96, 194, 132, 1,
    17, 38, 76, 8, 48, 97, 194, 128, 0, 1, 2, 68, 1, 0, 59};

// Ties a resource id to its bytes and to the loaded unit, which stays nullptr until a load
// succeeds.
struct Picture {
    int32_t id;
    const uint8_t* bytes;
    int32_t size;
    CUnit* loaded;
};

Picture g_pictures[] = {
    {107, kPicture107, sizeof kPicture107, nullptr}, {146, kPicture146, sizeof kPicture146, nullptr},
    {147, kPicture147, sizeof kPicture147, nullptr}, {148, kPicture148, sizeof kPicture148, nullptr},
    {149, kPicture149, sizeof kPicture149, nullptr},
};

}  // namespace

// Has to run before the first PagePicture call, since loading goes by resource id and not by the
// byte pointer in the table.
void RegisterPagePictures() {
    for (const Picture& p : g_pictures) RegisterBinaryResource(p.id, p.bytes, p.size);
}

CUnit* PagePicture(int32_t resourceId) {
    for (Picture& p : g_pictures) {
        if (p.id != resourceId) continue;
        // A failed load leaves the field null, so the next request tries again; a successful one
        // is not repeated.
        if (p.loaded == nullptr) {
            p.loaded = LoadGifResource(resourceId);
            // The unit is shared by all callers through the table, so it is taken out of reference
            // counting.
            if (p.loaded != nullptr) SetNotCounted(p.loaded);
        }
        return p.loaded;
    }
    return nullptr;
}

// Takes an entity index, not a resource id. The range is checked before the index is turned into
// an id, and an id without a row in the table also gives nullptr.
CUnit* PictureEntityImage(int32_t index) {
    if (index < 0 || index >= kPictureEntityCount) return nullptr;
    return PagePicture(PictureEntityResourceId(index));
}
