// Check, radio and text buttons: their defaults, the pictures and label their rebuild places, the
// centring of a fresh button and the pictures a text button takes from "attach_images".
// (The label is the rich-text element made by class name; while that class is a stand-in it has no
// text to measure, so the tests place labels by the pictures and the button's own content.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "element_test_support.h"
#include "elements/buttons/check_button.h"
#include "core/object_file.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "platform/files.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "script/action_script.h"
#include "support/test_env.h"
#include "support/unit_setters.h"
#include "values/color_value.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

template <class T>
T* Make(const char* className) {
    // Classes are looked up by name, so they have to be registered first. This runs on each call
    // and therefore relies on the setup tolerating repetition.
    InitElementScripts();
    // The dynamic_cast gives null when the created object is not a T, and the tests that depend on
    // the kind assert on that.
    return dynamic_cast<T*>(static_cast<CObject*>(CreateObjectByName(className, nullptr)));
}

using test_support::SetText;

// The program's own pictures live under the source tree's faces/images.
class ProgramFolderAtSource {
public:
    // The old folder is copied into a string before it is replaced, so the destructor has
    // something to restore. Members are initialised before the constructor body runs, which
    // guarantees this order.
    ProgramFolderAtSource() : saved_(ProgramFolder()) {
        SetProgramFolder(VORP_SOURCE_DIR);
        // A function-local static runs its initialiser once per process, so the file types are
        // registered a single time however many tests create this guard.
        static bool types = [] {
            InitElementScripts();  // the file types are clones of the registered classes
            RegisterFileTypes();
            return true;
        }();
        (void)types;
    }
    // Puts the former folder back for later tests. Declare the guard before the buttons: locals
    // are destroyed in reverse order, so the buttons go while the picture folder is still set.
    ~ProgramFolderAtSource() { SetProgramFolder(saved_.c_str()); }

private:
    std::string saved_;
};

}  // namespace

TEST(CheckButtons, DefaultsOfEachKind) {
    struct Case {
        const char* className;
        int32_t typeId;
        const char* mode;
        const char* variable;
        const char* display;
        const char* keyword;
        const char* on;
        const char* off;
        const char* down;
    } cases[] = {
        {"CheckButton", kTypeCheckButton, "check", "check_0", "Check button", "checkbutton", "image:check_on.gif",
         "image:check_off.gif", "image:check_off_click.gif"},
        {"RadioCheckButton", kTypeRadioCheckButton, "radio", "radio_0", "Radio button", "radiobutton",
         "image:radio_on.gif", "image:radio_off.gif", "image:radio_off_click.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // Both kinds are made as CCheckButton, so a radio button has to derive from it for the
        // cast in Make to succeed.
        Held<CCheckButton> b(Make<CCheckButton>(c.className));
        ASSERT_NE(b.get(), nullptr);
        EXPECT_EQ(b->GetTypeId(), c.typeId);
        EXPECT_TRUE(b->IsA(kTypeButton));
        EXPECT_TRUE(b->IsA(kTypeCheckButton));
        EXPECT_STREQ(b->GetTextProperty("mode"), c.mode);
        EXPECT_STREQ(b->GetVariable(), c.variable);
        EXPECT_STREQ(b->Class().displayName, c.display);
        EXPECT_STREQ(b->Class().typeKeyword, c.keyword);
        EXPECT_STREQ(b->GetOnImagePath(), c.on);
        EXPECT_STREQ(b->GetOffImagePath(), c.off);
        EXPECT_STREQ(b->GetDownImagePath(), c.down);
        EXPECT_FALSE(b->GetOnionSkin());
        EXPECT_EQ(b->GetButtonDownOffset(), 0);
        EXPECT_EQ(b->GetButtonOnOffset(), 0);
        // The property holds no picture by default, so the pictures come from the paths checked
        // above. A picture placed in the property takes precedence, as the rebuild test shows.
        EXPECT_TRUE(b->GetProperty("on_image", nullptr)->IsNullOrUndefined());
        CImage* label = AsImage(b->GetProperty("text", nullptr));
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(label->GetClassName(), "HTMLElement");
        EXPECT_STREQ(label->GetName(), "Text");
        EXPECT_STREQ(label->GetTextProperty("init_text"), "button");
        EXPECT_EQ(label->GetNumberProperty("leftMargin"), 4);
        EXPECT_EQ(label->GetNumberProperty("topMargin"), 0);
        EXPECT_TRUE(label->GetBooleanProperty("auto_width"));
    }
}

TEST(CheckButtons, TheRebuildPlacesPicturesAndOneSharedLabel) {
    // Needed for the "image:" paths of the default pictures, which are looked up when Rebuild
    // runs.
    ProgramFolderAtSource folder;
    for (const char* className : {"CheckButton", "RadioCheckButton"}) {
        SCOPED_TRACE(className);
        Held<CCheckButton> b(Make<CCheckButton>(className));
        b->Rebuild(false);
        CImage* sets[] = {b->GetNormalElements(), b->GetButtonOnElements(), b->GetButtonDownElements()};
        for (CImage* set : sets) {
            ASSERT_EQ(set->Count(), 2) << set->GetName();
            CImage* picture = AsImage(set->ItemAt(0));
            ASSERT_NE(picture, nullptr);
            EXPECT_STREQ(picture->GetClassName(), "Bitmap");
            CRect r = picture->GetLocalBounds(0x20);
            EXPECT_EQ(r.right - r.left, 13) << set->GetName();
            EXPECT_EQ(r.bottom - r.top, 13) << set->GetName();
        }
        // The mouse over set stays empty: hovering shows the normal set.
        EXPECT_EQ(b->GetMouseOverElements()->Count(), 0);
        // One label, shared by the three sets, right of the pictures.
        CImage* label = AsImage(sets[0]->ItemAt(1));
        EXPECT_EQ(sets[1]->ItemAt(1), label);
        EXPECT_EQ(sets[2]->ItemAt(1), label);
        // The picture is 13 wide and the gap is 2, so the label starts at 15.
        EXPECT_EQ(label->GetX(), 15);
        // The sets hold a copy, so the label kept in the "text" property stays out of the button's
        // content.
        EXPECT_NE(label, b->GetProperty("text", nullptr));
        // Since three sets share the label, taking it out of one must neither destroy it nor pull
        // it out of the other two.
        sets[2]->RemoveUnit(label, nullptr);
        EXPECT_EQ(sets[0]->ItemAt(1), label);
        EXPECT_EQ(sets[1]->ItemAt(1), label);
        // A picture held in a property is used as it is.
        CImage* own = NewBox(0, 0, 30, 20);
        b->SetPropertyUnit("on_image", own, 2, nullptr);
        b->Rebuild(false);
        EXPECT_EQ(b->GetButtonOnElements()->ItemAt(0), own);
        // The on picture is now 30 wide, and the label moves to 30 + 2 = 32 in the normal set as
        // well, although that picture is still 13 wide. The shared label has one position and has
        // to clear the widest picture.
        EXPECT_EQ(AsImage(b->GetNormalElements()->ItemAt(1))->GetX(), 32);
    }
}

TEST(CheckButtons, OnlyAFreshButtonIsCentredInItsCanvas) {
    ProgramFolderAtSource folder;
    struct Case {
        const char* what;
        bool converted;
        bool rebuiltBefore;
        bool centred;
    } cases[] = {{"fresh", false, false, true}, {"converted", true, false, false}, {"with content", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Far larger than the button, so a centred button cannot end up at x = 0, and the final
        // check can take a non-zero x as the sign of centring.
        FakeCanvas* canvas = new FakeCanvas(640, 480);
        Held<CImage> holder(canvas);
        auto* b = Make<CCheckButton>("CheckButton");
        // The button must be in the canvas before the rebuild, which has nothing to centre it in
        // otherwise. From here on it belongs to the canvas, so it gets no holder of its own.
        canvas->Put(b);
        if (c.rebuiltBefore) {
            b->Rebuild(false);
            // The first rebuild has already centred the button. Without this reset its old
            // position would look like a second centring.
            b->SetPosition(0, 0);
        }
        if (c.converted)
            b->MarkConvertedFromOldFile();
        b->Rebuild(false);
        EXPECT_EQ(b->GetX() != 0, c.centred);
    }
}

TEST(TextButtons, DefaultsLabelsAndPictures) {
    Held<CTextButton> b(Make<CTextButton>("TextButton"));
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(b->GetTypeId(), kTypeTextButton);
    EXPECT_STREQ(b->Class().displayName, "Text button");
    EXPECT_STREQ(b->Class().typeKeyword, "textbutton");
    EXPECT_STREQ(b->GetTextProperty("background_style"), "rounded");
    EXPECT_EQ(b->GetNumberProperty("extra_width"), 8);
    EXPECT_EQ(b->GetNumberProperty("extra_height"), 0);
    EXPECT_STREQ(b->GetTextProperty("image_position"), "left");
    CImage* text = AsImage(b->GetProperty("text", nullptr));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetTextProperty("horz_align"), "center");
    EXPECT_STREQ(text->GetTextProperty("export_type"), "bitmap");

    // An empty label shows "."; each state gets its own copy with its colour; only normal shows.
    static_cast<CColorValue*>(b->GetProperty("button_down_text_color", nullptr))->SetBytes(200, 0, 0, 255);
    b->AddUnit(NewBox(0, 0, 60, 20), -1, kItemParent);  // content the labels sit over
    b->Rebuild(false);
    // The order of this array matters below: index 0 is the normal set, 2 is the pressed set with
    // the changed colour, and 1 and 3 keep the normal colour.
    CImage* sets[] = {b->GetNormalElements(), b->GetMouseOverElements(), b->GetButtonDownElements(),
                      b->GetButtonOnElements()};
    CImage* labels[4] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(sets[i]->Count(), 2) << i;  // the background, then the label
        labels[i] = AsImage(sets[i]->ItemAt(1));
        EXPECT_STREQ(labels[i]->GetTextProperty("init_text"), ".");
        EXPECT_EQ(sets[i]->visible != 0, i == 0);
    }
    // Unlike a check button, which shares one label, a text button needs separate ones because the
    // text colour can differ by state.
    EXPECT_NE(labels[0], labels[1]);
    auto* down = static_cast<CColorValue*>(labels[2]->GetProperty("text_color", nullptr));
    EXPECT_EQ(down->red, 200);
    auto* normal = static_cast<CColorValue*>(labels[0]->GetProperty("text_color", nullptr));
    EXPECT_EQ(normal->red, 0);
    // Outside a project the picture links stay empty.
    EXPECT_STREQ(b->GetTextProperty("image_link"), "");

    // Every copy draws its own text: the labels of the same colour hold the same pixels.
    CBitmap* pictures[4] = {};
    for (int i = 0; i < 4; ++i) {
        pictures[i] = AsBitmap(labels[i]);
        ASSERT_NE(pictures[i], nullptr);
        ASSERT_NE(pictures[i]->GetBitmapData(), nullptr);
        ASSERT_TRUE(pictures[i]->GetBitmapData()->HasPixels()) << i;
    }
    const CBitmapData* drawn = pictures[0]->GetBitmapData();
    // The length is passed explicitly because pixel data contains zero bytes, which would
    // otherwise end the string early.
    const std::string normalPixels(reinterpret_cast<const char*>(drawn->pixels), static_cast<size_t>(drawn->byteSize));
    // Without this check the comparison below would also pass if none of the labels had been
    // drawn, since blank buffers of equal size are equal.
    EXPECT_NE(normalPixels.find_first_not_of('\0'), std::string::npos) << "the normal label is drawn";
    // Index 2 is left out because its text is red and its pixels differ by design.
    for (int i : {1, 3}) {
        const CBitmapData* d = pictures[i]->GetBitmapData();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->pixels), static_cast<size_t>(d->byteSize)), normalPixels)
            << i;
    }
}

TEST(TextButtons, AttachedPicturesBesideTheLabel) {
    struct Case {
        const char* position;
        double x;
    } cases[] = {{"right", 65}, {"left", -25}, {"middle", -25}};
    InitElementScripts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Held<CImage> movie(AsImage(CreateObjectByName("Movie", nullptr)));
        ASSERT_NE(movie.get(), nullptr);
        CImage* picture = NewBox(0, 0, 20, 10);
        picture->SetName("pic", 0);
        movie->AddUnit(picture, -1, kItemParent);
        auto* b = Make<CTextButton>("TextButton");
        movie->AddUnit(b, -1, kItemParent);
        b->AddUnit(NewBox(0, 0, 60, 20), -1, kItemParent);
        SetText(b, "image_position", c.position);
        b->SetPropertyUnit("image_spacing", NewNumberUnit(5), 0, nullptr);
        CString path;
        // The path is taken relative to the button, so both must already be in the movie when it
        // is built.
        picture->GetPath(path, 2, b, false);
        CArray* attach = static_cast<CArray*>(static_cast<CObject*>(b->GetProperty("attach_images", nullptr)));
        struct Item {
            const char* image;
            // One entry that works and two that must be passed over: a path that leads to no
            // picture, and a valid path with an unknown state. That is why just the mouse over
            // link is filled afterwards.
            const char* state;
        } items[] = {{path.data, "Mouse over"}, {"relative\\[none@77]", "Normal"}, {path.data, "sometimes"}};
        for (const Item& it : items) {
            CObject* o = static_cast<CObject*>(CreateObjectByName("Object", nullptr));
            SetText(o, "image", it.image);
            SetText(o, "state", it.state);
            attach->AddUnit(o, -1, kItemParent);
        }
        b->Rebuild(false);
        EXPECT_STREQ(b->GetTextProperty("image_link"), "");
        EXPECT_STREQ(b->GetTextProperty("image_link_over"), path.data);
        EXPECT_STREQ(b->GetTextProperty("image_link_down"), "");
        EXPECT_EQ(picture->GetX(), c.x);
        // Centred on the button's bounds with the labels in them: the 20 pixel box or the label,
        // whichever is taller.
        CImage* label = nullptr;
        // Looks for the label by class and not by index, and stops at the first one, so the check
        // does not depend on how many items come before it.
        for (int32_t i = 0; i < b->GetNormalElements()->Count() && label == nullptr; ++i) {
            CImage* item = AsImage(b->GetNormalElements()->ItemAt(i));
            if (item != nullptr && std::string(item->GetClassName()) == "HTMLElement") label = item;
        }
        ASSERT_NE(label, nullptr);
        const CRect lr = label->GetLocalBounds(0x20);
        const double height = std::max(20.0, double(lr.bottom));
        // The picture is 10 high. If the label reaches no lower than the 20 pixel box, the
        // expected y is (20 - 10) / 2 = 5.
        EXPECT_EQ(picture->GetY(), (height - 10) / 2);
        CImage* over = b->GetMouseOverElements();
        ASSERT_EQ(over->Count(), 3);  // the background, the label, the copied picture
    }
}

TEST(CheckButtons, EveryKindSavesAndLoadsToTheSameBytes) {
    ProgramFolderAtSource folder;
    for (const char* kind : {"CheckButton", "RadioCheckButton", "TextButton"}) {
        SCOPED_TRACE(kind);
        Held<CButton> b(Make<CButton>(kind));
        ASSERT_NE(b.get(), nullptr);
        b->SetName("b1", 0);
        SetText(b.get(), "variable", "choice");
        SetText(b.get(), "value", "2");
        // Gives the button a script as well, so the byte comparison covers actions in addition to
        // plain properties.
        b->GetButtonDownActions()->SetText("trace(\"down\");");
        // Fills the state sets before saving, so their contents are part of what has to survive
        // the round trip.
        b->Rebuild(false);
        std::string path = TestTempDir() + "/button_kinds_bytes/b1.sprite";
        CObjectFile file;
        ASSERT_TRUE(BuildObjectFile(file, b.get(), path.c_str(), false));
        // The recorded size and the length of the memory block can differ. Taking the smaller one
        // keeps the copy within both.
        int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
        std::string first(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
        CObject* loaded = LoadObjectFromMemory(first.data(), static_cast<int32_t>(first.size()), path.c_str());
        ASSERT_NE(loaded, nullptr);
        Held<CObject> held(loaded);
        EXPECT_STREQ(loaded->GetClassName(), kind);
        auto* lb = dynamic_cast<CButton*>(loaded);
        ASSERT_NE(lb, nullptr);
        // Compared before the bytes because a lost item is far easier to read from a count than
        // from two unequal buffers.
        EXPECT_EQ(lb->GetNormalElements()->Count(), b->GetNormalElements()->Count());
        CObjectFile again;
        // The loaded button is saved with no Rebuild in between, so whatever the second file
        // contains must have come from the first. The same path is used for both, which rules it
        // out as a cause of different bytes.
        ASSERT_TRUE(BuildObjectFile(again, loaded, path.c_str(), false));
        int32_t m = again.file.size < again.file.memory.length ? again.file.size : again.file.memory.length;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.file.memory.data), static_cast<size_t>(m)), first);
    }
}
