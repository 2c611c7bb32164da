// Writes the seed corpora of the fuzz targets: small archives of every entry mode, object files plain,
// packed and appended to another file, and Bitmap documents with geometry, canvas sizes, transparency
// keys, zoom and grid settings and nested Bitmaps. Run by fuzz/run.sh when a corpus folder is empty.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/archive.h"
#include "core/object_file.h"
#include "core/pool_alloc.h"
#include "bitmap_document_run.h"
#include "values/color_value.h"
#include "values/vector_values.h"

namespace {

void Put(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

void Archive(const std::string& path, const std::string& sources, int entries) {
    CArchiveFile w;
    for (int i = 0; i < entries; ++i) {
        std::string source = sources + "/src" + std::to_string(i);
        Put(source, std::string(static_cast<size_t>(i * 37 + 1), static_cast<char>('a' + i)) + "\nend");
        w.AddEntry(("entry" + std::to_string(i) + ".html").c_str(), source.c_str(), i % 2 ? "common" : "", i % 3);
    }
    CFile out(2);
    if (out.Create(path.c_str())) w.Write(out);
}

void Object(const std::string& path, const std::string& sources, bool packed, int appendTo) {
    if (appendTo > 0) Put(path, std::string(static_cast<size_t>(appendTo), 'E'));
    CObjectFile o;
    o.SetFileName(path.c_str());
    o.packed = packed;
    o.InitTrailer();
    if (appendTo > 0) o.trailer[7] = static_cast<uint32_t>(appendTo);
    o.WriteString("Movie");
    o.WriteByte(3);
    o.WriteNumber(0.5f);
    o.WriteString("name");
    o.WritePath((sources + "/src0").c_str());
    o.WriteU32(42);
    if (packed) {
        o.AddToArchive((sources + "/src0").c_str());
        o.AddToArchive((sources + "/src1").c_str());
    }
    if (o.Finish()) o.SaveToDisk(appendTo == 0);
}

void Number(CObject* o, const char* name, double v) { bitmap_document::SetNumber(o, name, v); }
void Text(CObject* o, const char* name, const char* v) { o->SetProperty(name, NewStringUnit(v), 0, nullptr); }

CBitmap* SizedBitmap(int width, int height, int depth) {
    auto* b = new CBitmap(1);
    Number(b, "bitmap_width", width);
    Number(b, "bitmap_height", height);
    Number(b, "color_depth", depth);
    return b;
}

void BitmapDocument(const std::string& path, int variant) {
    bitmap_document::Start();
    CBitmap* b = SizedBitmap(12 + variant * 4, 9 + variant, 1 + variant % 4);
    AddReference(b);
    switch (variant) {
        case 0:
            b->SetPosition(5, 3);
            break;
        case 1:
            b->SetCenterX(8), b->SetCenterY(8), b->SetRotation(30);
            Text(b, "transparency", "index");
            Number(b, "transparency_index", 5);
            break;
        case 2:
            Text(b, "zoom_mode", "in");
            Number(b, "zoom_factor", 4);
            b->SetProperty("grid_on", NewBooleanUnit(true), 0, nullptr);
            Number(b, "grid_width", 4);
            break;
        case 3:
            b->SetScale(2, 0.5);
            Text(b, "transparency", "color");
            b->SetTransparencyColor(0, 255, 0);
            Text(b, "palette_mode", "internet");
            break;
        case 4: {
            CBitmap* turned = SizedBitmap(6, 6, 4);
            turned->SetRotation(45);
            turned->SetPosition(10, 4);
            CBitmap* keyed = SizedBitmap(5, 3, 3);
            Text(keyed, "transparency", "pixel");
            keyed->SetProperty("transparency_pixel", NewVector2DUnit(2, 1), 0, nullptr);
            b->AddUnit(turned, -1, 3);
            b->AddUnit(keyed, -1, 3);
            break;
        }
        default: {
            b->SetBackgroundColorOn(true);
            CBitmap* tile = SizedBitmap(3, 2, 3);
            b->SetProperty("background_bitmap", tile, 0, nullptr);
            b->SetProperty("background_bitmap_on", NewBooleanUnit(true), 0, nullptr);
            Text(b, "background_bitmap_mode", variant == 5 ? "tile" : "stretch");
            Text(b, "zoom_mode", "out");
            break;
        }
    }
    b->SetFileName(path.c_str(), 0);
    b->SaveFile();
    ReleaseReference(b);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    PoolInit();
    std::string archives = argv[1], objects = argv[2], sources = argv[3];
    Archive(archives + "/empty", sources, 0);
    Archive(archives + "/one", sources, 1);
    Archive(archives + "/three_modes", sources, 3);
    Archive(archives + "/seven", sources, 7);
    Object(objects + "/plain", sources, false, 0);
    Object(objects + "/packed", sources, true, 0);
    Object(objects + "/appended", sources, false, 100);
    Object(objects + "/appended_packed", sources, true, 64);
    if (argc > 4)
        for (int variant = 0; variant < 7; ++variant)
            BitmapDocument(std::string(argv[4]) + "/bitmap" + std::to_string(variant) + ".bitmap", variant);
    return 0;
}
