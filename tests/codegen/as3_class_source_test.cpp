// The ActionScript 3 class text: unique class names, the frame player a document registers (members,
// frame step, playback and placement methods) and the children's placement tables, and the document
// class assembled from the registry.
#include <gtest/gtest.h>

#include <string>

#include "codegen/as3_class_source.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/string_list.h"
#include "script/event_scripts.h"
#include "timeline/project.h"
#include "timeline/timeline_support.h"

using timeline_test::Create;
using timeline_test::EnsureSetup;
using timeline_test::Held;

namespace {

// Runs one selector's scripts for the object through the registry and returns the text by value,
// so it outlives the local buffer. The export mode is set before the call because the scripts are
// registered for one mode. An empty result may leave data null, and a std::string must not be
// built from null, hence the "" fallback.
std::string Select(CEventScripts& registry, CObject* object, int32_t selector) {
    CCodeString text;
    text.exportMode = kExportFlash9Source;
    registry.WriteEventScripts(object, text, selector);
    return text.data != nullptr ? text.data : "";
}

TEST(As3ClassSource, ClassNamesAreUniqueAndPrefixed) {
    EnsureSetup();
    Held<CProject> movie(Create<CProject>("Movie"));
    movie->SetName("my movie", 0);
    Held<CProject> ball(Create<CProject>("Movie"));
    ball->SetName("Ball", 0);
    CStringList used;
    used.Add("Object");
    // The space is dropped and each word starts with a capital: "my movie" gives "MyMovie". With
    // true as the third argument no "C" is put in front.
    EXPECT_EQ(AssignAs3ClassName(movie.get(), nullptr, true, used), "MyMovie");
    EXPECT_EQ(AssignAs3ClassName(ball.get(), nullptr, false, used), "CBall");
    // The same call as before gives a new name, because each assigned name is added to the used
    // list: "CBall" is taken, so a number is appended.
    EXPECT_EQ(AssignAs3ClassName(ball.get(), nullptr, false, used), "CBall1");
    // The text passed as the second argument goes in front of the object's own name, so "Ball" and
    // "Ball" join to "BallBall", which is still free and needs no number.
    EXPECT_EQ(AssignAs3ClassName(ball.get(), "Ball", true, used), "BallBall");
    ball->SetName("", 0);
    // An unnamed object falls back to "Unknown". Taking that name beforehand shows that the
    // fallback is made unique too, giving "Unknown1".
    used.Add("Unknown");
    EXPECT_EQ(AssignAs3ClassName(ball.get(), nullptr, true, used), "Unknown1");
}

TEST(As3ClassSource, FramePlayerMembersStepAndMethods) {
    EnsureSetup();
    Held<CProject> movie(Create<CProject>("Movie"));
    CEventScripts registry(movie.get());
    CAs3Timeline timeline;
    timeline.frameCount = 3;
    // labelNames and labelFrames are parallel: the label at an index belongs to the frame at the
    // same index, so "end" is frame 2, the last of three counted from 0.
    timeline.labelNames = {"intro", "end"};
    timeline.labelFrames = {0, 2};
    timeline.startPlaying = false;
    // Neither a frame nor a child with two records asks for the player: nothing is registered.
    EXPECT_FALSE(WriteAs3TimelinePlayer(registry, movie.get(), timeline, kExportFlash9Source));
    EXPECT_EQ(registry.Entries(movie.get()), nullptr);
    // Not for Flash 8 or the program's player, whatever the timeline.
    timeline.needsPlayer = true;
    EXPECT_FALSE(WriteAs3TimelinePlayer(registry, movie.get(), timeline, 4));
    EXPECT_FALSE(WriteAs3TimelinePlayer(registry, movie.get(), timeline, 2));

    CAs3Timeline::Child child;
    child.exportName = "ball";
    // A record is a frame, a mask of the properties it sets, and one value for each of these value
    // bits.
    child.records.push_back({0, 1, {"10"}});
    // The mask is 1 + 16 + 64 = 81, with its three values in ascending bit order. Bit 16 is alpha
    // in percent, so "50" becomes 0.5 when placed.
    child.records.push_back({1, 1 | 16 | 64, {"20", "50", "false"}});
    timeline.children.push_back(child);
    // Cleared again, so that the child's two records alone must bring in the player.
    timeline.needsPlayer = false;
    // An assertion, since everything below reads text that exists only once the player is
    // registered.
    ASSERT_TRUE(WriteAs3TimelinePlayer(registry, movie.get(), timeline, kExportFlash9Source));
    EXPECT_EQ(Select(registry, movie.get(), kEventMemberVariables),
              "public var next_frame:int = 0;\npublic var total_frames:int = 3;\npublic var current_frame:int = -1;\n"
              "public var is_playing:Boolean = false;\npublic var frame_labels:Array = [\"intro\",\"end\"];\n"
              "public var frame_numbers:Array = [0,2];\n");
    std::string handlers;
    CCodeString text;
    text.exportMode = kExportFlash9Source;
    registry.WriteEventListenerFunction(movie.get(), text, kEventEnterFrameHandler);
    handlers = text.data;
    EXPECT_NE(handlers.find("public function onEnterFrame (_e:Event):void"), std::string::npos) << handlers;
    // The step wraps at the frame count: after frame 2, ++next_frame gives 3 and the next frame is
    // 0 again.
    EXPECT_NE(handlers.find("if (++next_frame >= 3) next_frame = 0;}"), std::string::npos) << handlers;
    EXPECT_NE(handlers.find("placeImage (_elements.ball, current_frame);"), std::string::npos) << handlers;
    std::string methods = Select(registry, movie.get(), kEventMemberFunctions);
    // A label not in frame_labels is taken as the frame number itself.
    EXPECT_NE(methods.find("var i:int = frame_labels.indexOf (frame);\nif (i == -1) return frame;\n"
                           "return frame_numbers[i];\n}\n"),
              std::string::npos)
        << methods;
    // j moves on by one for each value read, so the values in places must stand in the order in
    // which placeImage tests the bits.
    EXPECT_NE(methods.find("if (t & 16) image.alpha = image.places[j++] / 100;\n"), std::string::npos);
    // Bit 128 only starts playback and reads nothing from places, so j stays where it is.
    EXPECT_NE(methods.find("if (t & 128) image.play();}\n}\n"), std::string::npos) << methods;

    CCodeString tables;
    WriteTimelineTables(child, tables);
    // places holds each record as its mask followed by its values, and indices says where each
    // record starts: the first takes two entries (1, 10), so the second starts at 2. frames holds
    // the matching frame numbers.
    EXPECT_STREQ(tables.data, "public var frames:Array = [0,1];\npublic var indices:Array = [0,2];\n"
                              "public var places:Array = [1,10,81,20,50,false];\n\n");
}

TEST(As3ClassSource, DocumentClassText) {
    EnsureSetup();
    Held<CProject> movie(Create<CProject>("Movie"));
    CEventScripts registry(movie.get());
    // Added once but expected twice in the text: an import inside the package block does not reach
    // the code after it, so the globals and helper classes need their own.
    AddScriptImport(registry.Lists(), "flash.display.Sprite");
    registry.AddEventScript(movie.get(), nullptr, kEventMemberVariables, kExportFlash9Source, "public var a:int = 1;\n",
                            nullptr, 0);
    registry.AddEventScript(movie.get(), nullptr, kEventConstructorFirst, kExportFlash9Source, "a = 2;\n", nullptr, 0);
    registry.AddEventScript(movie.get(), nullptr, kEventGlobals, kExportFlash9Source, "var g:int = 3;\n", nullptr, 0);
    registry.AddEventScript(movie.get(), nullptr, kEventClassDefinitions, kExportFlash9Source,
                            "class Helper\n{\n}\n", nullptr, 0);
    CCodeString text;
    text.exportMode = kExportFlash9Source;
    WriteAs3DocumentClass(registry, movie.get(), "Main", false, {}, text);
    EXPECT_STREQ(text.data,
                 "package\n{\nimport flash.display.Sprite;\n\npublic class Main extends Sprite\n{\n"
                 "public var a:int = 1;\npublic function Main()\n{\na = 2;\n_elements.root = this;\n}\n}\n}\n\n"
                 "import flash.display.Sprite;\n\n"
                 "var g:int = 3;\nvar _elements:Object = new Object;\nvar poll_objects:Array = new Array;\n\n"
                 "class Helper\n{\n}\n");
}

// The document adds its enterFrame listener before any child exists: listeners hear enterFrame in the
// order they were added, so the frame player places each frame before a child's own frame code runs
// (a move made on the first frame stays). The rest of the constructor keeps its order.
TEST(As3ClassSource, TheFramePlayerListensBeforeTheChildrenAreMade) {
    EnsureSetup();
    Held<CProject> movie(Create<CProject>("Movie"));
    CEventScripts registry(movie.get());
    // Registered first, yet the constructor text holds only the addEventListener line for it,
    // after the kEventConstructorFirst script: the place depends on the selector, not on the order
    // of registration. The body "step ();" is no part of the constructor.
    registry.AddEventScript(movie.get(), nullptr, kEventEnterFrameHandler, kExportFlash9Source, "step ();\n", nullptr, 0);
    registry.AddEventScript(movie.get(), nullptr, kEventConstructorFirst, kExportFlash9Source, "a = 2;\n", nullptr, 0);
    registry.AddEventScript(movie.get(), nullptr, kEventConstructorThird, kExportFlash9Source, "b = 1;\n", nullptr, 0);
    CCodeString text;
    text.exportMode = kExportFlash9Source;
    WriteAs3ConstructorText(registry, movie.get(), text);
    EXPECT_STREQ(text.data, "a = 2;\naddEventListener (\"enterFrame\", onEnterFrame);\n_elements.root = this;\nb = 1;\n");
}

}  // namespace
