// Writes the seed corpora of the fuzz targets: small archives of every entry mode and object files
// plain, packed and appended to another file. Run by fuzz/run.sh when a corpus folder is empty.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/archive.h"
#include "core/object_file.h"
#include "core/pool_alloc.h"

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
    return 0;
}
