// Documents whose bodies are cut short, damaged, or longer than anything they could hold: each is
// refused with its name and the true reason, before it costs more memory than its recorded length
// (and nothing at all for a length past what a document may take). The counter of body bytes taken
// shows what each refusal cost.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_constants.h"
#include "core/object_file.h"
#include "documents_support.h"
#include "object/deferred_release.h"
#include "object/document_types.h"
#include "orvo_core_error/orvo_core_error.h"
#include "support/error_sink.h"

namespace {

// The results window's lines: the reported errors (shown in their colour) apart from the messages.
struct ResultsCapture : ErrorOutputHost {
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    ErrorOutputHost* saved = GetErrorOutputHost();
    ResultsCapture() { SetErrorOutputHost(this); }
    ~ResultsCapture() override { SetErrorOutputHost(saved); }
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char* text) override {
        static const std::string kOpen = "<~><font color=#800000></~>", kClose = "<~></font></~>\n";
        std::string line = text;
        if (line.rfind(kOpen, 0) == 0 && line.size() >= kOpen.size() + kClose.size())
            errors.push_back(line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size()));
        else
            messages.push_back(line);
    }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
};

constexpr size_t kTrailer = 44;
constexpr int64_t kMegabyte = int64_t{1} << 20;

uint32_t WordAt(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + b])) << (8 * b);
    return v;
}

void SetWordAt(std::string& bytes, size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>(v >> (8 * b));
}

std::string RawDeflate(const std::string& in, int flush) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    const size_t used = out.size() - z.avail_out;
    deflateEnd(&z);
    return out.substr(0, used);
}

// A sound zlib stream of `megabytes` megabytes of zeros and then tail, made without deflating every
// zero: a megabyte deflated on its own (a full flush, so it refers to nothing before it) is repeated.
std::string ZeroStream(int64_t megabytes, const std::string& tail) {
    const std::string zeros(kMegabyte, '\0');
    const std::string block = RawDeflate(zeros, Z_FULL_FLUSH);
    const uLong blockSum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.data()), kMegabyte);
    std::string stream = "\x78\xda";
    uLong sum = adler32(0, nullptr, 0);
    for (int64_t i = 0; i < megabytes; ++i) {
        stream += block;
        sum = adler32_combine(sum, blockSum, kMegabyte);
    }
    stream += RawDeflate(tail, Z_FINISH);
    sum = adler32_combine(sum, adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(tail.data()),
                                       static_cast<uInt>(tail.size())),
                          static_cast<z_off_t>(tail.size()));
    for (int shift = 24; shift >= 0; shift -= 8) stream += static_cast<char>(sum >> shift);
    return stream;
}

// A document whose body is `megabytes` megabytes of zeros and then sound tables naming "Project":
// the zeros read as an empty project's record, and the rest of them as nothing at all.
std::string ZeroBodyDocument(int64_t megabytes) {
    std::string tables = std::string("\x00\x01\x07", 3);
    for (char c : std::string("Project")) tables += static_cast<char>(c ^ kTextMask);
    std::string bytes = ZeroStream(megabytes, tables);
    std::string trailer(kTrailer, '\0');
    const int64_t zeros = megabytes * kMegabyte;
    SetWordAt(trailer, 12, static_cast<uint32_t>(zeros));
    SetWordAt(trailer, 16, static_cast<uint32_t>(zeros + 1));
    SetWordAt(trailer, 32, static_cast<uint32_t>(zeros + tables.size()));
    SetWordAt(trailer, 36, static_cast<uint32_t>(bytes.size()));
    SetWordAt(trailer, 40, kObjectFileVersion);
    return bytes + trailer;
}

struct Refusal {
    CObject* loaded = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    int64_t bodyBytes = 0;  // taken for bodies while loading
};

Refusal Load(const std::string& path) {
    ErrorSink sink;  // resets the error count
    ResultsCapture results;
    Refusal r;
    const int64_t before = ObjectFileBodyBytesTaken();
    r.loaded = LoadObjectFile(path.c_str(), true);
    r.bodyBytes = ObjectFileBodyBytesTaken() - before;
    ReleaseDeferred();
    r.errors = results.errors;
    r.messages = results.messages;
    return r;
}

bool Mentions(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

std::string SampleProjectBytes(const std::string& path) {
    CArray* project = BuildSampleProject();
    std::string bytes = SaveToBytes(project, path.c_str());
    DestroyUnit(project);
    ReleaseDeferred();
    return bytes;
}

}  // namespace

TEST(DamagedBodies, ACutDocumentIsDamagedNotOfAnotherFormat) {
    EnsureDocumentsSetup();
    const std::string folder = FreshFolder("cut");
    const std::string path = folder + "/cut.project";
    const std::string whole = SampleProjectBytes(path);
    ASSERT_GT(whole.size(), 200u);
    // Every length short of the whole file, a byte at a time.
    for (size_t length = 0; length < whole.size(); ++length) {
        WriteBytes(path, whole.substr(0, length));
        Refusal r = Load(path);
        ASSERT_EQ(r.loaded, nullptr) << length;
        EXPECT_EQ(r.errors, std::vector<std::string>{"Corrupted file: " + path}) << length;
        EXPECT_FALSE(Mentions(r.messages, "not supported")) << length;
        EXPECT_LE(r.bodyBytes, int64_t{WordAt(whole, whole.size() - kTrailer + 32)} + 1) << length;
    }
    // The whole file loads; with the version of a later program it is of another format.
    WriteBytes(path, whole);
    Refusal sound = Load(path);
    ASSERT_NE(sound.loaded, nullptr);
    DestroyUnit(sound.loaded);
    ReleaseDeferred();
    std::string later = whole;
    SetWordAt(later, later.size() - kTrailer + 40, 20120301);
    WriteBytes(path, later);
    Refusal newer = Load(path);
    EXPECT_EQ(newer.loaded, nullptr);
    EXPECT_TRUE(newer.errors.empty());
    EXPECT_TRUE(Mentions(newer.messages, "The file format of '" + path + "' is not supported")) << newer.messages.size();
    EXPECT_EQ(newer.bodyBytes, 0);
}

TEST(DamagedBodies, ABodyThatCannotHoldWhatItClaimsIsRefusedFirst) {
    EnsureDocumentsSetup();
    const std::string folder = FreshFolder("claims");
    const std::string sample = SampleProjectBytes(folder + "/sample.project");
    const size_t t = sample.size() - kTrailer;
    const uint32_t bodyLength = WordAt(sample, t + 32);
    const uint32_t packedLength = WordAt(sample, t + 36);

    // The compressed body cut short, the trailer kept: it stops where the stream does.
    std::string cut = sample.substr(0, packedLength / 2) + sample.substr(t);
    SetWordAt(cut, cut.size() - kTrailer + 36, packedLength / 2);
    // A stream damaged in its middle.
    std::string damaged = sample;
    for (uint32_t i = packedLength / 3; i < packedLength / 3 + 16; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x55);
    // Tables that do not meet: a number table with room for one more number than it counts.
    std::string gap = sample;
    SetWordAt(gap, t + 16, WordAt(sample, t + 16) + 1);
    // Two megabytes that claim two gigabytes, of which one may be a sound stream.
    std::string huge(2 * kMegabyte, '\x5a');
    huge += sample.substr(t);
    SetWordAt(huge, huge.size() - kTrailer + 32, 0x7E000000u);
    SetWordAt(huge, huge.size() - kTrailer + 36, static_cast<uint32_t>(2 * kMegabyte));

    const struct Case {
        const char* what;
        std::string bytes;
        std::string error;    // after the path
        int64_t mostTaken;    // body bytes it may take before it is refused
    } cases[] = {
        {"cut stream", cut, "", bodyLength + 1},
        {"damaged stream", damaged, "", bodyLength + 1},
        {"tables apart", gap, "", bodyLength + 1},
        {"a gigabyte of zeros", ZeroBodyDocument(1024), "': its contents take", 0},
        {"two megabytes claiming two gigabytes", huge, "': its contents take", 0},
        // Within what a document may take, but the empty project's record ends long before the tables.
        {"sixteen megabytes of zeros", ZeroBodyDocument(16), "", 16 * kMegabyte + 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/claims.project";
        WriteBytes(path, c.bytes);
        Refusal r = Load(path);
        ASSERT_EQ(r.loaded, nullptr);
        ASSERT_EQ(r.errors.size(), 1u);
        if (c.error.empty()) {
            EXPECT_EQ(r.errors[0], "Corrupted file: " + path);
        } else {
            EXPECT_EQ(r.errors[0].rfind("Cannot load '" + path + c.error, 0), 0u) << r.errors[0];
        }
        EXPECT_LE(r.bodyBytes, c.mostTaken);
        EXPECT_FALSE(Mentions(r.messages, "not supported"));
    }
    // The program goes on: the sound document still loads.
    const std::string path = folder + "/sample.project";
    WriteBytes(path, sample);
    Refusal sound = Load(path);
    ASSERT_NE(sound.loaded, nullptr);
    DestroyUnit(sound.loaded);
    ReleaseDeferred();
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(DamagedBodies, ABodyWhoseMemoryIsRefusedLeavesTheProgramAndOtherDocuments) {
    EnsureDocumentsSetup();
    const std::string folder = FreshFolder("no_memory");
    const std::string big = folder + "/big.project";
    const std::string small = folder + "/small.project";
    WriteBytes(big, ZeroBodyDocument(192));
    WriteBytes(small, SampleProjectBytes(small));
    // In a child whose address space has room for far less than the big body: its allocation fails.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 64 * kMegabyte;
        rlimit limit{room, room};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
        Refusal r = Load(big);
        if (r.loaded != nullptr || r.errors.size() != 1) _exit(11);
        if (r.errors[0].rfind("Cannot allocate ", 0) != 0 || r.errors[0].find(big) == std::string::npos) _exit(12);
        Refusal sound = Load(small);
        if (sound.loaded == nullptr || !sound.errors.empty()) _exit(13);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
