// The descriptors and constructors of the image file classes.

#include "raster/formats/image_formats.h"

namespace {

// A single macro gives six image classes derived from CImageFile their descriptor, constructor and
// Class(), so they differ only in type id and name. All six descriptors carry this one capability
// mask, so a change here reaches every class.
constexpr uint64_t kFileClassCaps =
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite | kCapBitmap;

}  // namespace

// T is pasted into identifiers while name is used as a string: Png yields kPngClass and CPng, but
// the registered spelling is "PNG". The constructor adds its id and name after CImageFile has been
// built.
#define IMAGE_FILE_CLASS(T, id, name)                                                                         \
    const CUnitClass k##T##Class = {id, name, nullptr, "bitmap", nullptr, "Sprite", 0, 3, kFileClassCaps,   \
                                    kDefaultDisplayColor, nullptr, nullptr};                                \
    C##T::C##T(uint32_t flags) : CImageFile(flags) {                                                          \
        AddType(id);                                                                                          \
        AddClassName(name);                                                                                   \
    }                                                                                                         \
    const CUnitClass& C##T::Class() const { return k##T##Class; }

IMAGE_FILE_CLASS(Bmp, kTypeBmp, "Bmp")
IMAGE_FILE_CLASS(Gif, kTypeGif, "Gif")
IMAGE_FILE_CLASS(Jpeg, kTypeJpeg, "Jpeg")
IMAGE_FILE_CLASS(Png, kTypePng, "PNG")
IMAGE_FILE_CLASS(Targa, kTypeTarga, "Targa")
IMAGE_FILE_CLASS(Photoshop, kTypePhotoshop, "Photoshop")

#undef IMAGE_FILE_CLASS
