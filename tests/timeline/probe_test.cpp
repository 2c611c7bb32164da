// The probe of the behaviour parity judge: a DoAction built here from the AVM1 records (no compiler of
// ours builds the judge) that traces, for each named clip and each frame, the root's frame, the clip's
// path, its bounds on the root, alpha, visibility, scales, rotation and frame; an empty clip runs it
// again on every later frame. tests/swf/insert_probe.py puts it before the first ShowFrame of a movie,
// compressed or not; it refuses what is no movie. The parity test plays probed movies in Ruffle. The
// probe's clip needs version 6 or later.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/byte_stream.h"
#include "support/test_files.h"
#include "swf/swf_action.h"
#include "swf/swf_fields.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "timeline_support.h"

namespace fs = std::filesystem;

namespace {

// A path below the source tree.
inline std::string SourcePath(const std::string& rest) {
    std::string path = VORP_SOURCE_DIR;
    path += rest;
    return path;
}

// AVM1 action codes.
constexpr int32_t kPop = 0x17, kGetVariable = 0x1C, kAdd2 = 0x47, kGetMember = 0x4E, kSetMember = 0x4F,
                  kCallFunction = 0x3D, kCallMethod = 0x52, kTrace = 0x26, kStop = 0x07;

class Actions {
public:
    explicit Actions(CSwfRecordList& list) : list_(list) {}
    Actions& Text(const char* text) { return Add(MakeSwfActionPushString(text)); }
    Actions& Number(int32_t n) { return Add(MakeSwfActionPushInteger(n)); }
    Actions& Code(int32_t code) { return Add(MakeSwfAction(code)); }
    Actions& Variable(const char* name) { return Text(name).Code(kGetVariable); }
    Actions& Member(const char* object, const char* name) { return Variable(object).Text(name).Code(kGetMember); }
    // Appends " " and the value left on the stack by the pushes to the text below it.
    template <class F>
    Actions& Field(F push) {
        Text(" ").Code(kAdd2);
        push();
        return Code(kAdd2);
    }
    int32_t Size() const {
        int32_t n = 0;
        for (int32_t i = start_; i < list_.Count(); ++i) n += static_cast<CSwfAction*>(list_.At(i))->GetSize();
        return n;
    }
    void Mark() { start_ = list_.Count(); }

private:
    Actions& Add(CSwfAction* action) {
        list_.Add(action);
        return *this;
    }
    CSwfRecordList& list_;
    int32_t start_ = 0;
};

}  // namespace

// The probe's DoAction for clips named by their paths below _root.
CSwfDoAction* MakeProbe(const std::vector<std::string>& clips) {
    auto* probe = new CSwfDoAction;
    Actions a(probe->actions);
    auto* function = new CSwfActionDefineFunction("__probe_all");
    probe->AddRecord(function);
    a.Mark();
    for (const std::string& clip : clips) {
        const std::string path = "_root." + clip;
        a.Text("").Member("_root", "_currentframe").Code(kAdd2);
        a.Field([&] { a.Text(clip.c_str()); });
        for (const char* edge : {"xMin", "yMin", "xMax", "yMax"})
            a.Field([&] {
                a.Variable("_root").Number(1).Variable(path.c_str()).Text("getBounds").Code(kCallMethod);
                a.Text(edge).Code(kGetMember);
            });
        for (const char* property : {"_alpha", "_visible", "_xscale", "_yscale", "_rotation", "_currentframe"})
            a.Field([&] { a.Member(path.c_str(), property); });
        a.Code(kTrace);
    }
    function->bodySize = a.Size();
    // Frame 1 runs it at once; an empty clip runs it on every later frame.
    a.Number(0).Text("__probe_all").Code(kCallFunction).Code(kPop);
    a.Number(16383).Text("__probe").Number(2).Variable("_root").Text("createEmptyMovieClip").Code(kCallMethod).Code(kPop);
    a.Variable("_root.__probe").Text("onEnterFrame").Variable("__probe_all").Code(kSetMember);
    return probe;
}

// A movie of three frames: a clip "ball" placed, moved with half alpha, then removed; it stops there.
std::string BallMovie(int32_t version) {
    CSwfMovie movie(true);
    auto* sprite = new CSwfSprite;
    sprite->AddRecord(new CSwfShowFrame);
    movie.AddRecord(sprite);
    CSwfMatrix at(false, 0, 0, false, 0, 0, 100 * 20, 60 * 20);
    movie.AddRecord(MakeSwfPlaceObject2(false, false, true, false, 1, sprite->characterId, &at, nullptr, 0, "ball", 0));
    movie.AddRecord(new CSwfShowFrame);
    CSwfMatrix moved(false, 0, 0, false, 0, 0, 120 * 20, 60 * 20);
    movie.AddRecord(MakeSwfPlaceObject2(false, false, false, true, 1, 0, &moved, nullptr, 0, nullptr, 0));
    movie.AddRecord(new CSwfShowFrame);
    movie.AddRecord(MakeSwfRemoveObject2(1));
    auto* stop = new CSwfDoAction;
    stop->AddRecord(MakeSwfAction(kStop));
    movie.AddRecord(stop);
    movie.AddRecord(new CSwfShowFrame);
    CByteStream out;
    EXPECT_TRUE(movie.WriteToStream(out, version, 200 * 20, 150 * 20, 12));
    return std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
}

namespace {

std::string Scratch() {
    fs::path dir = fs::path(VORP_BINARY_DIR) / "behaviour_probe";
    fs::create_directories(dir);
    return dir.string();
}

}  // namespace

std::string InsertProbe(const std::string& dir, const std::string& movie, const std::string& probe,
                        const std::string& out, std::string& messages) {
    std::string command = kSystemPython;
    command += " " + ShellQuote(SourcePath("/tests/swf/insert_probe.py"));
    command += " " + ShellQuote(dir + "/" + movie);
    command += " " + ShellQuote(dir + "/" + probe);
    command += " " + ShellQuote(dir + "/" + out) + " 2>&1";
    return std::to_string(RunCommand(command, &messages));
}

namespace {

class Probe : public ::testing::Test {
protected:
    void SetUp() override { timeline_test::EnsureSetup(); }
};

}  // namespace

TEST_F(Probe, InsertRefusesWhatIsNoMovie) {
    const std::string dir = Scratch();
    PutFile(dir + "/probe.bin", std::string("\x3f\x03\x00\x00\x00\x00", 6));
    struct Row {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::string movie = BallMovie(5);
    // The header fields of the body: stage rectangle, frame rate and count; then an End tag alone.
    const size_t fields = (5 + 4 * (static_cast<uint8_t>(movie[8]) >> 3) + 7) / 8 + 4;
    const Row rows[] = {
        {"text.swf", "hello world", "not an SWF file"},
        {"cut.swf", movie.substr(0, 20), "cut short"},
        {"bad.swf", std::string("CWS\x08\x10\x00\x00\x00garbage", 15), "cannot be read"},
        {"empty.swf", movie.substr(0, 8 + fields) + std::string("\0\0", 2), "no ShowFrame"},
    };
    for (const Row& row : rows) {
        PutFile(dir + "/" + row.name, row.bytes);
        std::string messages;
        EXPECT_EQ(InsertProbe(dir, row.name, "probe.bin", "out.swf", messages), "1") << row.name;
        EXPECT_NE(messages.find(row.message), std::string::npos) << row.name << ": " << messages;
    }
}
