// The SVG animation of the change effects: the texts an event writes for its elements, placed in a
// minimal SVG 1.1 document nested as the SVG export nests an element (position, scale, rotation, then
// opacity groups). xmllint checks them against the SVG 1.1 DTD, rsvg-convert renders them, and
// Chromium plays them: at the begin, halfway and after the end the shape's matrix and its group's
// opacity equal what the preview's keys give.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "behaviour_support.h"
#include "support/test_files.h"

using namespace behaviour_test;
namespace fs = std::filesystem;

namespace {

// Plays a table of change and set effects twice, once as SVG animation texts and once as preview
// keys, and compares the two. Play runs both expansions from the same start state; Document wraps
// the texts in nested groups; PreviewAt looks up what the preview shows at a given second. The
// first test checks the written texts directly. The second sends the documents through the outside
// tools and measures the matrices and opacities reported back against the preview. Both tests pick
// their cases from one shared table.
constexpr double kRate = 20;
constexpr double kBegin = 1;
constexpr double kSeconds = 2;

// One change effect of the table: the property, its targets and the class.
struct ChangeCase {
    // Serves as the file name of the case's documents and as the key that matches a reported line
    // to its case, so it must be unique and free of spaces.
    const char* name;
    const char* className;
    const char* property;
    // May name more values than the property covers: position_x is also given a y of 50, which
    // must leave y at its start.
    std::vector<std::pair<const char*, double>> targets;
};

// The first test picks cases by index (0, 1, 5, 7 and 8), so a new case belongs at the end. Scale
// and alpha targets are percentages: 300 becomes a factor of 3, and 40 an opacity of 0.4.
const std::vector<ChangeCase>& Cases() {
    static const std::vector<ChangeCase> cases = {
        {"position", "EffectChange", "position", {{"position_x", 100}, {"position_y", 50}}},
        {"position_x", "EffectChange", "position_x", {{"position_x", 100}, {"position_y", 50}}},
        {"position_y", "EffectChange", "position_y", {{"position_x", 100}, {"position_y", 50}}},
        {"scale", "EffectChange", "scale", {{"scale_x", 200}, {"scale_y", 300}}},
        {"scale_x", "EffectChange", "scale_x", {{"scale_x", 200}, {"scale_y", 300}}},
        {"scale_y", "EffectChange", "scale_y", {{"scale_x", 200}, {"scale_y", 300}}},
        {"rotation", "EffectChange", "rotation", {{"rotation", 90}}},
        {"alpha", "EffectChange", "alpha", {{"alpha", 40}}},
        {"set_position", "EffectSet", "position", {{"position_x", 60}, {"position_y", 70}}},
        {"set_alpha", "EffectSet", "alpha", {{"alpha", 25}}},
    };
    return cases;
}

// What the preview shows of the element at one frame.
struct State {
    // The defaults equal the start values that Play gives the ball, so they also describe the time
    // before the first key.
    double x = 10, y = 20, sx = 1, sy = 1, rotation = 0, alpha = 1;
};

// One case: its expansion at 20 fps from frame 20 (1 s) and its SVG texts from 1 s on.
struct Played {
    std::map<int32_t, State> frames;  // the preview's state at each frame of the keys
    CSvgAnimationTexts texts;
    double end = 0;
};

Played Play(const ChangeCase& c) {
    Played played;
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* ball = AddElement(movie.get(), "ball");
    ball->SetPosition(10, 20);
    CSceneEvent* event = AddEvent(movie.get(), "EventMove", {"ball"});
    CEffect* effect = AddEffect(event, c.className);
    SetText(effect, "property", c.property);
    for (const auto& t : c.targets) SetNumber(effect, t.first, t.second);
    effect->SetDuration(kSeconds, "seconds");

    ClearSvgAnimationTexts();
    played.end = event->WriteSvgAnimation(kBegin, kRate);
    // Copied because the next Play clears the stored texts. If the event wrote none for the ball,
    // the texts stay empty.
    if (const CSvgAnimationTexts* texts = FindSvgAnimationTexts(ball)) played.texts = *texts;
    // The key expansion must start from the same values as the SVG one, whatever the first left on
    // the ball. These are also the defaults of State.
    ball->SetPosition(10, 20);
    ball->SetScale(1, 1);
    ball->SetRotation(0);
    ball->SetAlpha(1);

    Held<CArray> frames(NewFrames());
    // The start frame is 1 s * 20 fps = 20, so frame numbers in the map count from the movie's
    // start, as PreviewAt expects.
    event->RecordFrameStateAt(frames.get(), static_cast<int32_t>(kBegin * kRate), kRate, 2);
    // Carried from frame to frame, since a key marks in valueSet just the values it sets. A frame
    // without a key, or a value it leaves out, keeps what came before.
    State state;
    for (int32_t f = 0; f < frames->Count(); ++f) {
        if (CPlaceUnit* key = KeyOf(frames.get(), f, ball)) {
            if (key->valueSet[kPlaceX]) state.x = key->values[kPlaceX];
            if (key->valueSet[kPlaceY]) state.y = key->values[kPlaceY];
            if (key->valueSet[kPlaceScaleX]) state.sx = key->values[kPlaceScaleX];
            if (key->valueSet[kPlaceScaleY]) state.sy = key->values[kPlaceScaleY];
            if (key->valueSet[kPlaceRotation]) state.rotation = key->values[kPlaceRotation];
            if (key->valueSet[kPlaceAlpha]) state.alpha = key->values[kPlaceAlpha];
        }
        played.frames[f] = state;
    }
    return played;
}

// The state the preview shows at a time of the clock (its last frame at or before it).
State PreviewAt(const Played& played, double seconds) {
    // The small addition keeps a product that falls a hair below a whole number from dropping to
    // the previous frame. At 2 s the result is frame 40.
    int32_t f = static_cast<int32_t>(std::floor(seconds * kRate + 1e-9));
    // upper_bound finds the first frame after f, so the entry before it is the one on show. At 3.5
    // s, f is 70, and if the frames end earlier the last one is held.
    auto it = played.frames.upper_bound(f);
    if (it == played.frames.begin()) return State();
    return std::prev(it)->second;
}

// A minimal SVG 1.1 document: the element's four groups with its start values and animation texts.
std::string Document(const CSvgAnimationTexts& texts) {
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"300\" height=\"200\">\r\n"
        << "<g transform=\"translate(10,20)\" id=\"ball\">\r\n<g>\r\n<g>\r\n<g id=\"alpha\">\r\n"
        << "<rect id=\"shape\" x=\"-5\" y=\"-5\" width=\"10\" height=\"10\" fill=\"#c03030\"/>\r\n"
        << texts.opacity << "</g>" << texts.rotate << "</g>" << texts.scale << "</g>" << texts.translate
        << "</g>\r\n</svg>\r\n";
    return svg.str();
}

std::string Scratch() {
    fs::path dir = fs::path(VORP_BINARY_DIR) / "behaviour_svg";
    fs::create_directories(dir);
    return dir.string();
}

class BehaviourSvg : public ::testing::Test {
protected:
    void SetUp() override { PrepareBehaviours(); }
    void TearDown() override { ReleaseDeferred(); }
};

}  // namespace

TEST_F(BehaviourSvg, ChangeWritesOneAnimationPerGroup) {
    Played position = Play(Cases()[0]);
    EXPECT_DOUBLE_EQ(position.end, kBegin + kSeconds);
    EXPECT_EQ(position.texts.translate,
              "<animateTransform attributeType=\"XML\" attributeName=\"transform\" type=\"translate\" "
              "from=\"10,20\" to=\"100,50\" begin=\"1\" dur=\"2s\" fill=\"freeze\" />\r\n");
    EXPECT_TRUE(position.texts.scale.empty() && position.texts.rotate.empty() && position.texts.opacity.empty());
    Played x = Play(Cases()[1]);
    EXPECT_NE(x.texts.translate.find("from=\"10,20\" to=\"100,20\""), std::string::npos) << "x alone moves";
    Played sy = Play(Cases()[5]);
    // Only the y factor moves, although the case also names a scale_x of 200.
    EXPECT_NE(sy.texts.scale.find("from=\"1,1\" to=\"1,3\""), std::string::npos) << "y alone scales";
    Played alpha = Play(Cases()[7]);
    EXPECT_NE(alpha.texts.opacity.find("<animate attributeType=\"XML\" attributeName=\"opacity\" from=\"1\" to=\"0.4\""),
              std::string::npos);
    Played set = Play(Cases()[8]);
    // One frame at 20 fps lasts 1 / 20 = 0.05 s, and equal from and to values make it a jump.
    EXPECT_NE(set.texts.translate.find("from=\"60,70\" to=\"60,70\" begin=\"1\" dur=\"0.05s\""), std::string::npos)
        << "a jump lasts one frame";

    // Element delays move each element's begin as they move its keys: right to left, 4 frames apart.
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* first = AddElement(movie.get(), "first");
    CImage* second = AddElement(movie.get(), "second");
    CSceneEvent* event = AddEvent(movie.get(), "EventMove", {"first", "second"});
    SetText(event, "element_order", "right to left");
    DelayOf(event, "element_delay")->SetMode("frames");
    DelayOf(event, "element_delay")->SetValue(4);
    CEffect* alphaChange = AddEffect(event, "EffectChange");
    SetText(alphaChange, "property", "alpha");
    alphaChange->SetDuration(kSeconds, "seconds");
    ClearSvgAnimationTexts();
    // Four frames at 20 fps are 0.2 s. The second element goes first, from 1 s to 3 s, and the
    // first one follows from 1.2 s to 3.2 s, which is the end returned.
    EXPECT_DOUBLE_EQ(event->WriteSvgAnimation(kBegin, kRate), kBegin + kSeconds + 0.2);
    const CSvgAnimationTexts* late = FindSvgAnimationTexts(first);
    const CSvgAnimationTexts* early = FindSvgAnimationTexts(second);
    ASSERT_TRUE(late != nullptr && early != nullptr);
    EXPECT_NE(late->opacity.find("begin=\"1.2\" dur=\"2s\""), std::string::npos) << late->opacity;
    EXPECT_NE(early->opacity.find("begin=\"1\" dur=\"2s\""), std::string::npos) << early->opacity;
}

TEST_F(BehaviourSvg, InteropDocumentsAreValidRenderAndPlayAsThePreview) {
    const std::string dir = Scratch();
    const std::string dtd = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd";
    ASSERT_TRUE(fs::exists(dtd)) << "w3c-sgml-lib is missing";
    // Runs parallel to Cases(), so an index found by name fits both.
    std::vector<Played> played;
    std::ostringstream job;
    job << "{\"documents\": [";
    // 1 s, 2 s and 3.5 s: the begin, the middle and half a second after the end, where the frozen
    // end value must still hold.
    const double times[] = {kBegin, kBegin + kSeconds / 2, kBegin + kSeconds + 0.5};
    for (size_t i = 0; i < Cases().size(); ++i) {
        const ChangeCase& c = Cases()[i];
        played.push_back(Play(c));
        const std::string file = dir + "/" + c.name + ".svg";
        PutFile(file, Document(played.back().texts));
        std::string out;
        // --nonet keeps xmllint from fetching anything, so the check relies on the local DTD.
        EXPECT_EQ(RunCommand("xmllint --noout --nonet --dtdvalid " + ShellQuote(dtd) + " " + ShellQuote(file) + " 2>&1",
                             &out),
                  0)
            << c.name << "\n" << out;
        EXPECT_EQ(RunCommand("rsvg-convert -o " + ShellQuote(dir + "/" + c.name + ".png") + " " + ShellQuote(file) +
                                 " 2>&1",
                             &out),
                  0)
            << c.name << "\n" << out;
        job << (i ? ", " : "") << "{\"file\": \"" << file << "\", \"times\": [" << times[0] << ", " << times[1]
            << ", " << times[2] << "]}";
    }
    job << "]}";
    PutFile(dir + "/job.json", job.str());
    const std::string npm = SwfJudgesFolder();
    std::string output;
    ASSERT_EQ(RunCommand("node " + ShellQuote(SourcePath("/tests/timeline/svg_judge.mjs")) + " " +
                             ShellQuote(npm) + " " + ShellQuote(dir + "/job.json") + " 2>&1",
                         &output),
              0)
        << output;
    // Without the closing END the judge's output may be cut short, so its lines are not evaluated.
    ASSERT_NE(output.find("END"), std::string::npos) << output;
    std::istringstream lines(output);
    std::string line;
    int32_t checked = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("AT ", 0) != 0) continue;
        std::istringstream in(line.substr(3));
        std::string file;
        // Read in the order of an SVG matrix(a b c d e f), where e and f are the translation.
        double t, a, b, c, d, e, f, opacity;
        in >> file >> t >> a >> b >> c >> d >> e >> f >> opacity;
        // Drops the four characters of ".svg" to get back the case name.
        const std::string name = file.substr(0, file.size() - 4);
        size_t index = 0;
        while (index < Cases().size() && name != Cases()[index].name) ++index;
        // An index equal to the table size means no case has that name; stopping here keeps
        // played[index] in range.
        ASSERT_LT(index, Cases().size()) << line;
        const State s = PreviewAt(played[index], t);
        const double r = s.rotation * 3.14159265358979 / 180;
        SCOPED_TRACE(name + " at " + std::to_string(t) + ": " + line);
        // Half a unit is less than one frame's movement in the position changes: x covers 90 units
        // in 40 frames, 2.25 each, and y 30 units, 0.75 each. A lag of a whole frame at the
        // halfway point would therefore show.
        EXPECT_NEAR(e, s.x, 0.5);
        EXPECT_NEAR(f, s.y, 0.5);
        // The scale group lies outside the rotation group, so the matrix is scale times rotation:
        // sx multiplies the first row (a, c) and sy the second (b, d). For a rotation of 90 with
        // scale 1 this gives a 0, b 1, c -1, d 0.
        EXPECT_NEAR(a, s.sx * std::cos(r), 0.01);
        EXPECT_NEAR(b, s.sy * std::sin(r), 0.01);
        EXPECT_NEAR(c, -s.sx * std::sin(r), 0.01);
        EXPECT_NEAR(d, s.sy * std::cos(r), 0.01);
        EXPECT_NEAR(opacity, s.alpha, 0.01);
        ++checked;
    }
    // Ten cases at three times make 30 lines; the count catches a case or time the judge left out.
    EXPECT_EQ(checked, static_cast<int32_t>(Cases().size() * 3));
}
