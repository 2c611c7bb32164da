// The text fields in the running program: TextField and TextFormat as scripts meet them, focus between
// the fields of a surface, the fields' sizing, and the EditBox's tab order and variable binding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "elements/element_test_support.h"
#include "page/fields/edit_box.h"
#include "page/fields/text_field.h"
#include "page/items/layout_item.h"
#include "object/model_setup.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap_test_support.h"
#include "script/action_script.h"
#include "script/interpreter.h"
#include "support/error_sink.h"
#include "support/unit_setters.h"
#include "values/value_units.h"

using element_test::FakeCanvas;
using element_test::Held;

namespace {

class Fields : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTypeRegistry();
        element_test::InitElementScripts();
        ElementInputHooks().RunFeatureActions = [](CObject* feature, CActionScript*, CObject*) {
            Events().push_back(std::string(feature->GetTextProperty("event")) + " " +
                               feature->GetTextProperty("owner"));
            return true;
        };
        Events().clear();
    }
    void TearDown() override { ResetElementInputHooks(); }

    static std::vector<std::string>& Events() {
        static std::vector<std::string> events;
        return events;
    }
};

bool RunText(CObject* self, const char* text) {
    Held<CActionScript> script(new CActionScript(1));
    script->SetText(text);
    CScriptContext ctx;
    return RunScript(script.get(), self, self, 0, &ctx);
}

using test_support::SetText;
using test_support::SetNumber;
using test_support::SetBool;

// A text-box feature of the field that records its event with the field's name.
void AddFocusFeatures(CImage* field) {
    for (const char* event : {"onSetFocus", "onKillFocus", "onChanged"}) {
        CObject* feature = field->AddFeature("FeatureEventTextbox");
        ASSERT_NE(feature, nullptr);
        SetText(feature, "event", event);
        SetText(feature, "owner", field->GetName());
        // Actions without code do nothing, so each list has a line for the recorder to stand in for.
        auto* actions = new CActionScript(1);
        AddReference(actions);
        actions->SetText("record");
        feature->SetPropertyUnit("actions", actions, 0, nullptr);
        ReleaseReference(actions);
    }
}

CUnit* Property(CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    return i < 0 ? nullptr : o->PropertyValue(i);
}

}  // namespace

TEST_F(Fields, NewTextFieldAndFormatDefaults) {
    Held<CUnit> made(CreateObjectByName("TextField", nullptr));
    CTextFieldBase* field = AsTextField(made.get());
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->GetBooleanProperty("border"));
    EXPECT_STREQ(field->GetTextProperty("border_type"), "plain");
    EXPECT_FALSE(field->GetBooleanProperty("background"));
    EXPECT_TRUE(field->IsSelectable());
    EXPECT_STREQ(field->GetTextProperty("type"), "dynamic");
    EXPECT_STREQ(field->GetTextProperty("autoSize"), "none");
    EXPECT_EQ(field->GetUnsignedProperty("backgroundColor"), 0xFFFFFFu);
    CTextFormat* defaults = AsTextFormat(Property(field, "defaultTextFormat"));
    ASSERT_NE(defaults, nullptr);
    EXPECT_STREQ(defaults->GetTextProperty("font"), "Times New Roman");
    EXPECT_TRUE(defaults->IsPropertyUndefined("size"));
    EXPECT_TRUE(defaults->IsPropertyUndefined("bold"));
    EXPECT_TRUE(defaults->IsPropertyUndefined("color"));
    EXPECT_STREQ(defaults->GetTextProperty("align"), "left");
    EXPECT_TRUE(Property(defaults, "tabStops")->IsArray());
    // The field's own current format is a TextFormat of the same defaults.
    EXPECT_STREQ(field->format.GetTextProperty("font"), "Times New Roman");
    EXPECT_TRUE(field->IsA(kTypeHTML) && field->IsA(kTypeTextField) && field->IsSprite());
}

TEST_F(Fields, ScriptsConstructFieldsAndFormats) {
    Held<CImage> root(new CImage(1));
    {
        ErrorSink sink;
        RunText(root.get(), "bad = new TextField(1);");
        EXPECT_EQ(sink.Last().rfind("'TextField' class constructor was given 1 arguments when 0 were expected.", 0), 0u)
            << sink.Last();
    }
    ASSERT_TRUE(RunText(root.get(), "f = new TextField(); tf = new TextFormat(); tf.font = 'Arial'; tf.size = 20;"
                                "a = f.getTextFormat(); b = f.getLineText(0); c = f.appendText('x');"
                                "f.setTextFormat(tf); w = f.textWidth;"));
    CTextFieldBase* field = AsTextField(Property(root.get(), "f"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsRunMode());
    for (const char* inert : {"a", "b", "c"})
        EXPECT_TRUE(Property(root.get(), inert)->IsNullOrUndefined()) << inert;
    EXPECT_STREQ(field->format.GetTextProperty("font"), "Arial");
    EXPECT_EQ(field->format.GetNumberProperty("size"), 20);
    EXPECT_TRUE(Property(root.get(), "w")->IsNumber());
    // Anything but a TextFormat is refused with the conversion message, and the field is still updated.
    ErrorSink sink;
    RunText(root.get(), "f.setTextFormat(5);");
    EXPECT_EQ(sink.Last().rfind("Argument 0 of type Number cannot be converted into a TextFormat on line", 0), 0u)
        << sink.Last();
    EXPECT_STREQ(field->format.GetTextProperty("font"), "Arial");
}

TEST_F(Fields, FormatGivesThePageFont) {
    Held<CTextField> field(new CTextField(1));
    SetNumber(field.get(), "textColor", 0x123456);
    // Not set: the field's text colour, "Times New Roman", 12 pixels.
    field->ApplyTextFormat();
    EXPECT_EQ(field->baseFont.color, 0x563412u);
    EXPECT_STREQ(field->baseFont.face.data, "Times New Roman");
    EXPECT_EQ(FontPixelHeight(field->baseFont), 12);
    EXPECT_EQ(field->leftMargin, 2);
    EXPECT_EQ(field->topMargin, 2);
    // A script that sets the font to null gets the default face; sizes are pixels as in the player.
    Held<CTextFormat> format(new CTextFormat(1));
    format->SetPropertyUnit("font", GetNullUnit(), 0, nullptr);
    SetNumber(format.get(), "size", 30);
    SetNumber(format.get(), "color", 0xFF0000);
    SetBool(format.get(), "bold", true);
    SetNumber(format.get(), "leftMargin", 5);
    field->CopyFormat(format.get());
    field->ApplyTextFormat();
    EXPECT_STREQ(field->baseFont.face.data, "Times New Roman");
    EXPECT_EQ(FontPixelHeight(field->baseFont), 30);
    EXPECT_EQ(field->baseFont.color, 0x0000FFu);
    EXPECT_EQ(field->baseFont.bold, 1);
    EXPECT_EQ(field->leftMargin, 7);
}

TEST_F(Fields, PropertyHooksOfTheTextField) {
    Held<CTextField> field(new CTextField(1));
    EXPECT_EQ(field->pageFlags & (kPageFile | kPagePlainText), kPagePlainText) << "html starts false";
    SetNumber(field.get(), "backgroundColor", 0x102030);
    EXPECT_EQ(field->background, 0x302010u);
    SetNumber(field.get(), "borderColor", 0xABCDEF);
    EXPECT_EQ(field->GetBorderColor(1), 0xABCDEFu);
    // html false shows the source as plain text; true renders it as markup.
    SetBool(field.get(), "html", true);
    EXPECT_EQ(field->pageFlags, kPageFile);
    SetBool(field.get(), "html", false);
    EXPECT_EQ(field->pageFlags & (kPageFile | kPagePlainText), kPagePlainText);
    // A new defaultTextFormat is copied over the current format.
    Held<CTextFormat> format(new CTextFormat(1));
    SetText(format.get(), "font", "Liberation Serif");
    field->SetPropertyUnit("defaultTextFormat", format.get(), 0, nullptr);
    EXPECT_STREQ(field->format.GetTextProperty("font"), "Liberation Serif");
}

TEST_F(Fields, ClicksMoveTheFocusBetweenFieldsOfASurface) {
    Held<FakeCanvas> canvas(new FakeCanvas);
    auto* a = new CTextField(1);
    auto* b = new CTextField(1);
    a->SetName("a", 0);
    b->SetName("b", 0);
    for (CTextField* f : {a, b}) {
        canvas->Put(f);
        f->SetBitmapSize(100, 20, 3);
        AddFocusFeatures(f);
    }
    a->SetPosition(50, 10);
    b->SetPosition(50, 100);
    a->UpdateMatrix();
    b->UpdateMatrix();
    ASSERT_TRUE(a->HitTestPoint(50, 10));
    ASSERT_FALSE(a->HitTestPoint(50, 100));
    EXPECT_FALSE(a->OnMouseButton(nullptr, 400, 400, 2, 0)) << "outside both";
    EXPECT_TRUE(a->OnMouseButton(nullptr, 50, 10, 2, 0));
    EXPECT_TRUE(a->OnMouseButton(nullptr, 50, 10, 2, 0));
    EXPECT_EQ(Events(), (std::vector<std::string>{"onSetFocus a", "onSetFocus a"}));
    EXPECT_EQ(FocusedTextField(canvas.get()), a);
    Events().clear();
    EXPECT_TRUE(b->OnMouseButton(nullptr, 50, 100, 2, 0));
    EXPECT_EQ(Events(), (std::vector<std::string>{"onKillFocus a", "onSetFocus b"}));
    EXPECT_FALSE(a->enabled);
    EXPECT_TRUE(b->enabled);
    EXPECT_EQ(FocusedTextField(canvas.get()), b);
    // A field that goes leaves no focus behind.
    canvas->RemoveUnit(b, nullptr);
    EXPECT_EQ(FocusedTextField(canvas.get()), nullptr);
}

TEST_F(Fields, FieldSizes) {
    Held<CTextField> field(new CTextField(1));
    // createTextField without a size: 100 x 100, white.
    ASSERT_TRUE(field->SizeNewField());
    EXPECT_EQ(field->CanvasWidth(), 100);
    EXPECT_EQ(field->CanvasHeight(), 100);
    CBitmapData* data = field->GetBitmapData();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->pixels, nullptr);
    EXPECT_EQ(data->pixels[0], 255);
    EXPECT_EQ(data->pixels[data->byteSize - 1], 255);
    // Width 0 (or below) sets the width alone; a height then leaves the memory as it is.
    uint8_t* memory = data->pixels;
    field->SetWidth(-5);
    EXPECT_EQ(field->CanvasWidth(), 0);
    field->SetHeight(50);
    EXPECT_EQ(field->CanvasHeight(), 50);
    EXPECT_EQ(data->pixels, memory);
    field->SetWidth(80);
    EXPECT_EQ(field->CanvasWidth(), 80);
    EXPECT_EQ(field->CanvasHeight(), 50);
    EXPECT_GE(data->byteSize, 80 * 50 * 3);
    // A size past the canvas memory is refused and the canvas stays.
    {
        ErrorSink sink;
        field->SetWidth(70000);     // a row past what a canvas holds
        field->SetHeight(1e7);      // past the canvases' memory
        EXPECT_EQ(field->CanvasWidth(), 80);
        EXPECT_EQ(field->CanvasHeight(), 50);
        EXPECT_FALSE(sink.Empty());
    }
    // autoSize "none" keeps the size on a change; "left" fits the width to the text and keeps the height.
    field->SetText("Hamburg Hamburg Hamburg Hamburg");
    field->SetModified(nullptr);
    EXPECT_EQ(field->CanvasWidth(), 80);
    SetText(field.get(), "autoSize", "left");
    field->SetModified(nullptr);
    int32_t fitted = field->CanvasWidth();
    EXPECT_GT(fitted, 80);
    EXPECT_EQ(field->CanvasHeight(), 50);
    field->SetText("Ham");
    field->SetModified(nullptr);
    EXPECT_LT(field->CanvasWidth(), fitted);
}

// ---- EditBox ----

TEST_F(Fields, NewEditBox) {
    Held<CUnit> made(CreateObjectByName("EditBox", nullptr));
    CEditBox* box = AsEditBox(made.get());
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->GetTextProperty("type"), "input");
    EXPECT_TRUE(box->GetBooleanProperty("border"));
    EXPECT_STREQ(box->GetTextProperty("border_type"), "plain");
    EXPECT_EQ(box->GetLeftMargin(), 2);
    EXPECT_EQ(box->GetRightMargin(), 2);
    EXPECT_EQ(box->GetTopMargin(), 2);
    EXPECT_EQ(box->GetBottomMargin(), 2);
    EXPECT_EQ(box->CanvasWidth(), 120);
    EXPECT_EQ(box->CanvasHeight(), 24);
    EXPECT_EQ(box->GetCenterX(), 60);
    EXPECT_EQ(box->GetCenterY(), 15);
    EXPECT_FALSE(box->enabled);
    EXPECT_TRUE(box->GetStartShowFlag());
    EXPECT_FALSE(box->CanBeSprite());
    EXPECT_STREQ(box->GetScriptBaseClass(), "TextField");
    // Accessors clamp what they read.
    SetNumber(box, "export_adjust", 9);
    EXPECT_EQ(box->GetExportAdjust(), 5);
    SetNumber(box, "export_adjust", -9);
    EXPECT_EQ(box->GetExportAdjust(), -5);
    struct Align {
        const char* text;
        int32_t code;
    };
    for (Align a : {Align{"center", 3}, Align{"right", 2}, Align{"left", 1}, Align{"justify", 1}}) {
        SetText(box, "alignment", a.text);
        EXPECT_EQ(box->GetAlignmentCode(), a.code) << a.text;
    }
}

TEST_F(Fields, TabOrder) {
    struct Case {
        std::vector<double> orders;  // tab_order of the boxes in item order
        int32_t from;                // the box with the focus
        std::vector<int32_t> visits; // where Tab moves the focus, press by press
    };
    const Case cases[] = {
        {{3, 1, 2}, 1, {2, 0, 1, 2}},    // 1 -> 2 -> 3 -> (no larger) 1
        {{0, 1}, 0, {0}},                // tab_order 0 keeps the focus
        {{1, 1000, 2}, 0, {2, 0}},       // 1000 is never reached
        {{-1}, 0, {0}},                  // -1 and no other edit box: the focus stays
        {{-1, -1, -1}, 2, {0, 1}},       // -1: the next edit box in item order, wrapping
    };
    for (const Case& c : cases) {
        Held<FakeCanvas> canvas(new FakeCanvas);
        std::vector<CEditBox*> boxes;
        for (double order : c.orders) {
            auto* box = new CEditBox(1);
            canvas->Put(box);
            SetNumber(box, "tab_order", order);
            boxes.push_back(box);
        }
        canvas->Put(new CImage(1));  // not an edit box: never a stop
        CEditBox* focus = boxes[c.from];
        SetFocusedTextField(canvas.get(), focus);
        for (int32_t expected : c.visits) {
            focus->NextInTabOrder();
            focus->PreviousInTabOrder();  // Shift+Tab does nothing
            CTextFieldBase* now = FocusedTextField(canvas.get());
            EXPECT_EQ(now, boxes[expected]) << c.orders.size() << " boxes from " << c.from;
            focus = static_cast<CEditBox*>(now);
        }
    }
    // Outside a container the Tab key changes nothing.
    Held<CEditBox> alone(new CEditBox(1));
    alone->NextInTabOrder();
}

TEST_F(Fields, EditBoxBindsItsVariable) {
    struct Case {
        bool setValue, readOnly;
        bool writes;
    };
    for (Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        Held<CImage> sprite(new CImage(1));
        sprite->SetEnableSprite(true);
        auto* box = new CEditBox(1);
        sprite->AddUnit(box, -1, kItemParent);
        box->SetName("box", 0);
        AddFocusFeatures(box);
        SetText(box, "variable", "answer");
        SetText(box, "init_text", "start");
        SetBool(box, "set_value", c.setValue);
        box->SetReadOnly(c.readOnly);
        SetText(sprite.get(), "answer", "Hello 42");
        ASSERT_TRUE(box->PrepareRun(0, 0, nullptr));
        ASSERT_NE(box->EditValueScript(), nullptr);
        EXPECT_STREQ(box->sourceText.data, "start");
        EXPECT_EQ(box->IsPropertyFunction("setEditValue"), c.writes);
        EXPECT_TRUE(box->IsPropertyFunction("getEditValue"));
        // A tick with elapsed time shows the variable; one without does not.
        box->Tick(0, 1, nullptr);
        EXPECT_STREQ(box->sourceText.data, "start");
        box->Tick(20, 1, nullptr);
        EXPECT_STREQ(box->sourceText.data, "Hello 42");
        // A change of the field's text reaches the variable when the field may write it; onChanged runs
        // on every change.
        Events().clear();
        box->SetText("Hello 4\xc3\xa9\xe2\x82\xac\xd0\x96\xce\xbb\xe4\xb8\xad");
        box->SetModified(nullptr);
        EXPECT_EQ(Events(), std::vector<std::string>{"onChanged box"});
        EXPECT_STREQ(sprite->GetTextProperty("answer"),
                     c.writes ? "Hello 4\xc3\xa9\xe2\x82\xac\xd0\x96\xce\xbb\xe4\xb8\xad" : "Hello 42");
        // Every run start builds one more script; the newest is used.
        box->PrepareRun(0, 0, nullptr);
        EXPECT_EQ(box->EditValueScriptCount(), 2);
        // A preparation for an export builds none.
        box->PrepareRun(4, 0, nullptr);
        EXPECT_EQ(box->EditValueScriptCount(), 2);
    }
}

TEST_F(Fields, EditBoxPageSettings) {
    Held<CEditBox> box(new CEditBox(1));
    SetText(box.get(), "init_text", "Hamburg");
    SetText(box.get(), "font_face", "Liberation Serif");
    SetNumber(box.get(), "font_height", 20);
    SetBool(box.get(), "font_bold", true);
    SetText(box.get(), "alignment", "center");
    ASSERT_TRUE(box->EnsureLoaded(true));
    EXPECT_STREQ(box->sourceText.data, "Hamburg");
    EXPECT_STREQ(box->baseFont.face.data, "Liberation Serif");
    EXPECT_EQ(box->baseFont.height, 20.0f);
    EXPECT_EQ(box->baseFont.size, 3);
    EXPECT_EQ(box->baseFont.bold, 1);
    EXPECT_EQ(box->defaultAlign, kAlignCenter);
    EXPECT_EQ(box->pageFlags, kPagePlainText | kPageEditable | kPageOwnFont);
    box->Update(1);  // the parse keeps the field's alignment
    EXPECT_EQ(box->defaultAlign, kAlignCenter);
    // With html set the field renders markup and is not editable.
    SetBool(box.get(), "html", true);
    ASSERT_TRUE(box->EnsureLoaded(true));
    EXPECT_EQ(box->pageFlags, kPageFile | kPageOwnFont);
}

TEST_F(Fields, EditBoxWrapsItsText) {
    Held<CEditBox> box(new CEditBox(1));
    SetText(box.get(), "init_text", "Hamburg quick brown fox jumps over the lazy dog Hamburg quick brown fox jumps");
    box->Update(1);
    EXPECT_GT(box->contentHeight, 40);
    // UTF-8 text under a single-byte set wraps the same way.
    box->SetText("Hamburg quick brown fox \xe4\xb8\x80jumps over the lazy dog Hamburg quick brown fox jumps");
    box->Parse();
    box->Layout(120, true);
    EXPECT_GT(box->contentHeight, 40);
}

// Under a single-byte set, a UTF-8 sequence of the field's text is one character drawn from its code
// point; a lone byte of the code page (0xE9) stays one character of that page.
TEST_F(Fields, EditBoxReadsUtf8TextAsCharacters) {
    struct Case {
        const char* text;
        std::vector<std::u16string> wide;  // the wide text of each character, empty for a code-page byte
    };
    const Case cases[] = {
        {"a\xd0\x96\xe4\xb8\xad", {u"", u"\u0416", u"\u4e2d"}},
        {"\xe9t\xe9", {u"", u"", u""}},
        {"\xf0\x9f\x98\x80!", {u"\U0001F600", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Held<CEditBox> box(new CEditBox(1));
        SetText(box.get(), "init_text", c.text);
        box->Update(1);
        std::vector<std::u16string> wide;
        for (CLayoutItem* item : box->items)
            if (item->GetKind() == kItemChar) {
                auto* ch = static_cast<CCharItem*>(item);
                wide.push_back(ch->wide ? std::u16string(ch->wideText.data, ch->wideText.data + ch->wideText.length)
                                        : std::u16string());
            }
        EXPECT_EQ(wide, c.wide);
    }
}

// A new field draws its border and text at its own size and at a size given to its canvas later.
TEST_F(Fields, EditBoxDrawsWithoutBeingResizedByBounds) {
    for (int32_t width : {0, 200}) {
        SCOPED_TRACE(width);
        Held<CEditBox> box(new CEditBox(1));
        SetText(box.get(), "init_text", "Hamburg");
        if (width != 0)
            box->SetBitmapSize(width, 40, 3);
        box->SetCenter(0, 0);
        box->SetPosition(0, 0);
        box->Update(1);
        bitmap_test::Held stage(bitmap_test::NewSizedBitmap(240, 60, kPixelBgr));
        bitmap_test::FillCanvas(stage.get(), 255, 255, 255);
        box->DrawIntoCanvas(stage.get(), nullptr, 0, 0, 0);
        EXPECT_EQ(bitmap_test::ColorAt(stage.get(), 0, 10), (std::vector<int>{0, 0, 0})) << "the left border";
        int ink = 0;
        for (int32_t y = 3; y < 20; y++)
            for (int32_t x = 3; x < 60; x++)
                ink += bitmap_test::ColorAt(stage.get(), x, y)[0] < 128;
        EXPECT_GT(ink, 20) << "the text";
    }
}
