// Documents made to hurt the loader: one that loads itself, one whose load-file is a FIFO, and
// objects nested a hundred thousand deep. Each gives a clear report; none recurses without end,
// hangs or runs out of stack.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "documents_support.h"
#include "object/deferred_release.h"
#include "object/document_types.h"
#include "object/property_flags.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

// Runs work on a thread with a large stack: building, saving and freeing a tree nested a hundred
// thousand deep recurse that deep (only loading is guarded).
void OnLargeStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t{1} << 30);
    pthread_t thread;
    auto* job = new std::function<void()>(work);
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* p) -> void* {
                      auto* f = static_cast<std::function<void()>*>(p);
                      (*f)();
                      delete f;
                      return nullptr;
                  },
                  job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// The bytes of a chain of objects nested `depth` deep (each holds the next as a saved property).
std::string NestedDocument(int depth, const std::string& path) {
    std::string bytes;
    OnLargeStack([&] {
        std::vector<CObject*> chain;
        for (int i = 0; i < depth; ++i) {
            chain.push_back(NewObjectOf("Object"));
            AddReference(chain.back());
        }
        // Linked from the bottom up, so that no object gets a child below a long line of parents.
        for (int i = depth - 2; i >= 0; --i) SetObject(chain[i], "inner", chain[i + 1], kPropSaved | kPropBackLink);
        bytes = SaveToBytes(chain.front(), path.c_str());
        // Taken apart from the top, so that no object is freed below a long line of parents.
        for (CObject* object : chain) SetObject(object, "inner", GetNullUnit(), kPropSaved | kPropBackLink);
        for (CObject* object : chain) ReleaseReference(object);
        ReleaseDeferred();
    });
    return bytes;
}

int Depth(CObject* object) {
    int depth = 0;
    for (CUnit* at = object; at != nullptr && at->IsObject(); ++depth) {
        CObject* object = static_cast<CObject*>(at);
        int32_t index = object->FindProperty("inner");
        CUnit* inner = index >= 0 ? object->GetPropertyAt(index, nullptr) : nullptr;
        at = inner != nullptr && inner->IsObject() ? inner : nullptr;
    }
    return depth;
}

}  // namespace

TEST(HostileDocuments, ObjectsNestedTooDeeplyAreADamagedFile) {
    EnsureDocumentsSetup();
    std::string folder = FreshFolder("nested");
    // A program's own depths load as they are.
    {
        std::string path = folder + "/thousand.vorp";
        WriteBytes(path, NestedDocument(1000, path));
        ErrorSink sink;
        CObject* loaded = LoadObjectFile(path.c_str(), false);
        ASSERT_NE(loaded, nullptr) << sink.Last();
        EXPECT_EQ(Depth(loaded), 1000);
        DestroyUnit(loaded);
        ReleaseDeferred();
    }
    // A hundred thousand levels: refused on the program's own stack, with the file named.
    std::string path = folder + "/deep.vorp";
    WriteBytes(path, NestedDocument(100000, path));
    ErrorSink sink;
    EXPECT_EQ(LoadObjectFile(path.c_str(), false), nullptr);
    ReleaseDeferred();
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Corrupted file: " + path}));
}

TEST(HostileDocuments, ADocumentThatLoadsItselfIsRefused) {
    EnsureDocumentsSetup();
    std::string folder = FreshFolder("self");
    std::string path = folder + "/self.movie";
    CObject* movie = NewObjectOf("Movie");
    AddReference(movie);
    movie->EditSide().loadFileName = path.c_str();
    movie->loadFileFlag = 1;
    WriteBytes(path, SaveToBytes(movie, path.c_str()));
    ReleaseReference(movie);
    ReleaseDeferred();

    ErrorSink sink;
    EXPECT_EQ(LoadObjectFile(path.c_str(), true), nullptr);
    ReleaseDeferred();
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot load '" + path + "' inside itself",
                                                      "Cannot load '" + path + "': the file it loads could not be read"}));
}

TEST(HostileDocuments, OnlyRegularFilesAreOpenedForLoading) {
    EnsureDocumentsSetup();
    std::string folder = FreshFolder("fifo");
    std::string fifo = folder + "/pipe.movie";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ErrorSink sink;
    // Opening a FIFO without a writer would wait for ever; it is refused at once.
    EXPECT_EQ(LoadObjectFile(fifo.c_str(), true), nullptr);
    EXPECT_EQ(LoadObjectFile("/dev/zero.movie", true), nullptr);
    ReleaseDeferred();
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot open file: " + fifo + " ... Not a regular file",
                                                      "Cannot open file: /dev/zero.movie ... No such file or directory"}));
}

TEST(HostileDocuments, TheNextSaveRemovesTemporariesThatAKilledSaveLeft) {
    EnsureDocumentsSetup();
    std::string folder = FreshFolder("leftovers");
    std::string path = folder + "/Kept.movie";
    // What a save killed before its rename leaves: an old one, and one of a save that may be running.
    WriteBytes(folder + "/.Kept.movie.aB3xYz", "half a document");
    WriteBytes(folder + "/.Kept.movie.Q9w8E7", "a save under way");
    WriteBytes(folder + "/.Other.movie.aB3xYz", "another document's");
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(folder + "/.Kept.movie.aB3xYz", old);
    std::filesystem::last_write_time(folder + "/.Other.movie.aB3xYz", old);
    CObject* movie = NewObjectOf("Movie");
    movie->SetFileName(path.c_str(), 0);
    ErrorSink sink;
    ASSERT_TRUE(movie->SaveFile()) << sink.Last();
    DestroyUnit(movie);
    ReleaseDeferred();
    EXPECT_FALSE(std::filesystem::exists(folder + "/.Kept.movie.aB3xYz"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.Kept.movie.Q9w8E7"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.Other.movie.aB3xYz"));
    EXPECT_TRUE(std::filesystem::exists(path));
}
