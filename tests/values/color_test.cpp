// ColorValue and ColorTransform.
#include "object/object.h"
#include "script/script_test_support.h"
#include "shell/startup.h"
#include "values/color_transform.h"
#include "values/color_value.h"

using namespace script_test;

namespace {

// Checks how colours and colour transforms turn script numbers into stored channels and back.
// Script steps cover what a script sees, including rounding and error texts, while direct calls
// cover byte order, equality, mixing and transforms built from an object's settings. Alpha and the
// multipliers are kept on a scale where 255 is the whole, so a value read back can differ slightly
// from the one assigned.
TEST(ColorValue, ChannelsAlphaAndHtml) {
    ScriptRunner runner;
    // Assigning a channel limits it to 0..255, but set keeps the low byte: 300 - 256 = 44. An
    // alpha of 50 percent is stored as 127, which reads back as 49. An assignment prints the value
    // given, not the one stored.
    RunSteps(runner, {
        {"var c = new ColorValue(255, 0, 0)", "(red=255, green=0, blue=0)", ""},
        {"c.html", "#FF0000", ""},
        {"c + 0 == 16711680", "true", ""},
        {"c.red = 300", "300", ""},
        {"c.red", "255", ""},
        {"c.green = -5", "-5", ""},
        {"c.green", "0", ""},
        {"c.set(300, 1, 2)", "null", ""},
        {"c.red", "44", ""},
        {"c.alpha = 50", "50", ""},
        {"c.alpha", "49", ""},
        {"c.set(1, 2, 3)", "null", ""},
        {"c.getHTML()", "#010203", ""},
        {"c.html = '#A0b1C2'", "#A0b1C2", ""},
        {"c", "(red=160, green=177, blue=194)", ""},
        {"c.getButton(3, 10)", "null", "getButton size < 4,4"},
    });
}

TEST(ColorValue, FactoriesEqualityAndHex) {
    CreateSharedUnits();
    RegisterAllLayers();
    CColorValue* fromNumber = NewColorUnitFromNumber(0x123456);
    // The two factories read the bytes in opposite order: 0x12 is red for the first and blue for
    // this one.
    CColorValue* fromRef = NewColorUnitFromColorRef(0x123456);
    EXPECT_EQ(fromNumber->red, 0x12);
    EXPECT_EQ(fromNumber->blue, 0x56);
    EXPECT_EQ(fromNumber->alpha, 255);
    EXPECT_EQ(fromRef->red, 0x56);
    EXPECT_EQ(fromRef->blue, 0x12);
    EXPECT_STREQ(fromNumber->HexText(true), "123456");
    EXPECT_STREQ(fromNumber->HexText(false), "563412");
    CColorValue* translucent = NewColorUnit(0x12, 0x34, 0x56, 7);
    // Alpha takes no part in equality: 7 here against 255.
    EXPECT_TRUE(translucent->Equals(fromNumber));
    EXPECT_FALSE(fromRef->Equals(fromNumber));
    // A stored alpha of 128 reads as 50 percent.
    translucent->alpha = 128;
    CUnit* alpha = translucent->GetProperty("alpha", nullptr);
    EXPECT_EQ(alpha->AsNumber(nullptr), 50);
    RecycleUnit(alpha);
    CUnit* copy = translucent->Clone(1);
    EXPECT_EQ(static_cast<CColorValue*>(copy)->alpha, 128);
    RecycleUnit(copy);
    CString page;
    translucent->AppendInputField(page, "fill");
    EXPECT_STREQ(page.data, "<font size=-2><input type=text size=4 name=\"fill.red\"><input type=text size=4 "
                            "name=\"fill.green\"><input type=text size=4 name=\"fill.blue\"></font>");
    // Mixing truncates and keeps alpha.
    CColorValue black, red;
    red.red = 255;
    translucent->Interpolate(black, red, 0.5);
    EXPECT_EQ(translucent->red, 127);
    EXPECT_EQ(translucent->alpha, 128);
    for (CUnit* unit : {static_cast<CUnit*>(fromNumber), static_cast<CUnit*>(fromRef), static_cast<CUnit*>(translucent)})
        RecycleUnit(unit);
}

TEST(ColorTransform, PropertiesAndConstructor) {
    ScriptRunner runner;
    // A multiplier of 0.5 is stored as 127 and reads back as 127 / 255 = 0.4980392. Offsets lose
    // their fraction towards zero, so -20.7 becomes -20.
    RunSteps(runner, {
        // No text form of its own: printing one reports the root's conversion error.
        {"var t = new ColorTransform()", "", "ColorTransform cannot be converted to a string"},
        {"t.redMultiplier", "1", ""},
        {"t.redMultiplier = 0.5", "0.5", ""},
        {"t.redMultiplier", "0.4980392", ""},
        {"t.blueOffset = -20.7", "-20.7", ""},
        {"t.blueOffset", "-20", ""},
        {"var u = new ColorTransform(2)", "", "ColorTransform cannot be converted to a string"},
        {"u.redMultiplier", "2", ""},
        {"u.greenMultiplier", "1", ""},
        {"u.concat(t)", "null", ""},
        {"u.redMultiplier", "2", ""},
        {"var w = new ColorTransform(1, 1, 1, 1, 1, 2, 3, 4, 5)", "",
         "'ColorTransform' class constructor was given 9 arguments when 8 were expected.|"
         "ColorTransform cannot be converted to a string"},
    });
}

TEST(ColorTransform, TestsAndSettings) {
    CreateSharedUnits();
    RegisterAllLayers();
    CColorTransform transform;
    EXPECT_FALSE(transform.IsNotIdentity());
    EXPECT_TRUE(transform.StaysInByteRange());
    transform.alphaOffset = 1;
    EXPECT_TRUE(transform.IsNotIdentity());
    transform.redOffset = 1;
    // With a multiplier of 1, a full channel of 255 plus 1 would reach 256.
    EXPECT_FALSE(transform.StaysInByteRange());
    CObject* feature = new CObject(0);
    AddReference(feature);
    transform.SetIdentity();
    ColorTransformFromSettings(feature, transform);
    EXPECT_FALSE(transform.IsNotIdentity());
    auto set = [&](const char* name, CUnit* value) {
        // Holds the new unit during the call; the release afterwards frees it unless something
        // else has taken a reference.
        AddReference(value);
        feature->SetProperty(name, value, 0, nullptr);
        ReleaseReference(value);
    };
    set("tintmul", NewNumberUnit(50));
    set("tintcol", NewColorUnit(160, 160, 160, 255));
    set("brightness", NewNumberUnit(10));
    transform.alphaOffset = 9;
    ColorTransformFromSettings(feature, transform);
    // The tint gives 79, which fits 160 * 127 / 255 with the fraction cut, and the brightness of
    // 10 adds 20. The alpha offset of 9 set beforehand is left alone.
    EXPECT_EQ(transform.redOffset, 79 + 20);
    EXPECT_EQ(transform.blueOffset, 79 + 20);
    EXPECT_EQ(transform.greenMultiplier, 127);
    EXPECT_EQ(transform.alphaOffset, 9);
    ReleaseReference(feature);
}

}  // namespace
