// The page language's colour parser, the stored colour overrides and the two colour methods of the
// application object (on a stand-in object until the application object exists).
#include "object/object.h"
#include "object/type_registry.h"
#include "page/html_color.h"
#include "platform/settings.h"
#include "script/script_test_support.h"
#include "support/test_env.h"
#include "values/color_value.h"

using namespace script_test;

namespace {

// The stored overrides live in the settings file: this executable takes the shared test set-up, which
// gives each test process its own settings folder, so tests running side by side do not meet there.
[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

struct ColorCase {
    const char* text;
    uint32_t colour;
};

TEST(HtmlColor, ParsesEveryForm) {
    InitEngine();
    SettingsDeleteTree("Software\\VORP\\R3\\Options\\Colors");
    const ColorCase cases[] = {
        {"#FF0000", 0x0000FF},  {"#f00", 0x0000F0},     {"#12345", 0},          {"#", 0},
        {"#1234567", 0},        {"#G1FF01", 0x01FF00},  {"#1G0000", 0x000001},  {"#0g0", 0},
        {"rgb(100%,0,50%)", 0x7F00FF}, {"RGB(300,0,0)", 0x00002C}, {"rgb 1 2", 0x000201},
        {"rgb(4294967296,0,0)", 0}, {"navy", 0x800000}, {"NaVy", 0x800000}, {"silver", 0xC0C0C0},
        {"darkest", 0x7E8082},  {"LIGHTEST", 0xF6F8FA}, {"help", 0xF8F8F8},    {"nonesuch", 0xC0C0C0},
        {"", 0xC0C0C0},
    };
    for (const ColorCase& c : cases) EXPECT_EQ(ParseHTMLColor(c.text), c.colour) << c.text;
}

TEST(HtmlColor, StoredOverridesOnlyChangeNames) {
    InitEngine();
    SettingsDeleteTree("Software\\VORP\\R3\\Options\\Colors");
    for (const char* name : {"darkest", "nonesuch", "navy", "#FF0000", "rgb(1,2,3)"}) {
        CColorValue* colour = NewColorUnit(1, 2, 3, 255);
        EXPECT_TRUE(StoreHTMLColor(name, colour)) << name;
        RecycleUnit(colour);
    }
    // Read back from the file, not from memory.
    SettingsForget();
    EXPECT_EQ(ParseHTMLColor("darkest"), 0x030201u);
    EXPECT_EQ(ParseHTMLColor("nonesuch"), 0x030201u);
    EXPECT_EQ(ParseHTMLColor("NONESUCH"), 0x030201u);
    EXPECT_EQ(ParseHTMLColor("navy"), 0x800000u);
    EXPECT_EQ(ParseHTMLColor("#FF0000"), 0x0000FFu);
    EXPECT_EQ(ParseHTMLColor("rgb(1,2,3)"), 0x030201u);
    // A value of another kind under the key is ignored.
    SettingsWriteText("Software\\VORP\\R3\\Options\\Colors\\HTML", "dark", "#000000");
    SettingsWriteBinary("Software\\VORP\\R3\\Options\\Colors\\HTML", "darker", "\x01\x02", 2);
    EXPECT_EQ(ParseHTMLColor("dark"), 0xA6A8AAu);
    EXPECT_EQ(ParseHTMLColor("darker"), 0x929496u);
    SettingsDeleteTree("Software\\VORP\\R3\\Options\\Colors");
}

TEST(HtmlColor, ColorValueHtmlUsesTheParser) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var c = new ColorValue(1, 2, 3)", "(red=1, green=2, blue=3)", ""},
        {"c.html = 'navy'", "navy", ""},
        {"c", "(red=0, green=0, blue=128)", ""},
        {"c.html = 'rgb(100%, 0, 50%)'", "rgb(100%, 0, 50%)", ""},
        {"c", "(red=255, green=0, blue=127)", ""},
        {"c.html = '#f00'", "#f00", ""},
        {"c", "(red=240, green=0, blue=0)", ""},
    });
}

TEST(HtmlColor, ApplicationObjectMethods) {
    InitEngine();
    SettingsDeleteTree("Software\\VORP\\R3\\Options\\Colors");
    CObject* standIn = static_cast<CObject*>(CreateObjectByName("Object", nullptr));
    AddReference(standIn);
    RegisterHtmlColorMethods(standIn);
    {
        ScriptRunner runner(1, standIn);
        RunSteps(runner, {
            {"this.getHTMLColor('darkest')", "(red=130, green=128, blue=126)", ""},
            {"this.getHTMLColor('darkest').alpha", "100", ""},
            {"this.setHTMLColor('darkest', new ColorValue(10, 20, 30))", "null", ""},
            {"this.getHTMLColor('darkest')", "(red=10, green=20, blue=30)", ""},
            // Anything but a colour value is not stored.
            {"this.setHTMLColor('darker', '#000000')", "null", ""},
            {"this.getHTMLColor('darker')", "(red=150, green=148, blue=146)", ""},
            {"this.setHTMLColor('navy', new ColorValue(10, 20, 30))", "null", ""},
            {"this.getHTMLColor('navy')", "(red=0, green=0, blue=128)", ""},
            {"this.getHTMLColor('#0000FF')", "(red=0, green=0, blue=255)", ""},
        });
    }
    ReleaseReference(standIn);
    SettingsDeleteTree("Software\\VORP\\R3\\Options\\Colors");
}

}  // namespace
