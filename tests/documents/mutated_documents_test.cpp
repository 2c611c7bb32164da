// Two thousand damaged documents loaded by the program's own loader: truncated, with flipped bits,
// with runs of random bytes, and with changes inside the decompressed body. None crashes or hangs,
// and every document that is refused is named in a report that says why.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/archive.h"
#include "documents_support.h"
#include "object/deferred_release.h"
#include "object/document_types.h"
#include "orvo_core_error/orvo_core_error.h"
#include "support/error_sink.h"
#include "support/shown_text.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// The document with its body changed in place and compressed again; empty when the seed's container
// is not a plain one (an embedded archive, or a container inside a larger file).
std::string WithChangedBody(const std::string& seed, std::mt19937& random) {
    ParsedObjectFile parsed;
    if (!ParseObjectFile(seed, parsed) || parsed.trailer[1] != 0 || parsed.trailer[7] != 0 || parsed.body.empty())
        return {};
    std::string body = parsed.body;
    int changes = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < changes; ++k) {
        size_t at = random() % body.size();
        if (random() % 2) body[at] = static_cast<char>(body[at] ^ (1 << (random() % 8)));
        else body[at] = static_cast<char>(random());
    }
    uLongf room = compressBound(static_cast<uLong>(body.size()));
    std::string compressed(room, '\0');
    if (compress(reinterpret_cast<Bytef*>(compressed.data()), &room, reinterpret_cast<const Bytef*>(body.data()),
                 static_cast<uLong>(body.size())) != Z_OK)
        return {};
    compressed.resize(room);
    std::string trailer = seed.substr(seed.size() - 44);
    PutU32(trailer, 9 * 4, static_cast<uint32_t>(compressed.size()));
    return compressed + trailer;
}

std::string Mutated(const std::string& seed, int kind, std::mt19937& random) {
    std::string bytes = seed;
    switch (kind) {
        case 0:  // truncated
            bytes.resize(random() % bytes.size());
            break;
        case 1: {  // bits flipped
            int flips = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < flips; ++k) {
                size_t at = random() % bytes.size();
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
            }
            break;
        }
        case 2: {  // a run overwritten with random bytes
            size_t at = random() % bytes.size();
            size_t n = 1 + random() % 16;
            for (size_t k = at; k < at + n && k < bytes.size(); ++k) bytes[k] = static_cast<char>(random());
            break;
        }
        default: {  // changed inside the decompressed body
            std::string changed = WithChangedBody(seed, random);
            if (!changed.empty()) return changed;
            bytes[random() % bytes.size()] ^= 0x10;
            break;
        }
    }
    return bytes;
}

}  // namespace

TEST(MutatedDocuments, EveryRefusalNamesTheFileAndAReason) {
    EnsureDocumentsSetup();
    std::vector<std::string> seeds;
    for (const fs::directory_entry& entry : fs::directory_iterator(VORP_FIXTURES_DIR "/documents")) {
        if (entry.path().extension() == ".project") seeds.push_back(ReadBytes(entry.path().string()));
    }
    {
        std::string folder = FreshFolder("mutated_seed");
        CArray* project = BuildSampleProject();
        seeds.push_back(SaveToBytes(project, (folder + "/sample.project").c_str()));
        DestroyUnit(project);
    }
    ASSERT_GE(seeds.size(), 2u);

    std::string folder = FreshFolder("mutated");
    std::mt19937 random(20071210);
    int refused = 0;
    std::vector<std::string> unexplained;
    for (int i = 0; i < 2000; ++i) {
        const std::string& seed = seeds[static_cast<size_t>(i) % seeds.size()];
        std::string name = "mutated_" + std::to_string(i) + ".project";
        std::string path = folder + "/" + name;
        WriteBytes(path, Mutated(seed, i % 4, random));
        ErrorSink sink;
        ShownText shown;
        SetErrorOutputHost(&shown);
        CObject* loaded = LoadObjectFile(path.c_str(), true);
        SetErrorOutputHost(nullptr);
        if (loaded != nullptr) {
            DestroyUnit(loaded);
        } else {
            ++refused;
            // The report names the file and says more than its name.
            size_t at = shown.text.find(name);
            if (at == std::string::npos || shown.text.size() < name.size() + 8) unexplained.push_back(name + ": " + shown.text);
        }
        ReleaseDeferred();
        CloseAllArchives();
        fs::remove(path);
    }
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " of " << refused << " refusals without a reason, e.g.\n"
                                     << (unexplained.empty() ? "" : unexplained.front());
}
