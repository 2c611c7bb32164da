// The text element: measuring, line breaks, alignment, letter shapes and the text rule, read back from
// the stroke streams of the shapes it builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "elements/text/text_element.h"
#include "text_test_support.h"
#include "object/method_call.h"
#include "values/value_units.h"
#include "vector/paint/paint.h"

using namespace text_test;

namespace {

struct Ink {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    bool Empty() const { return left > right; }
};

void SetUnit(CObject* o, const char* name, CUnit* value) {
    Held<CUnit> held(value);
    o->SetPropertyUnit(name, value, 0, nullptr);
}
void Set(CObject* o, const char* name, const char* text) { SetUnit(o, name, NewStringUnit(text)); }
void Set(CObject* o, const char* name, double v) { SetUnit(o, name, NewNumberUnit(v)); }
void SetBool(CObject* o, const char* name, bool v) { SetUnit(o, name, NewBooleanUnit(v)); }

CTextElement* MakeText(const char* text, const char* mode, const char* face = "Liberation Sans") {
    auto* t = new CTextElement(1);
    t->SetName("T", 0);
    Set(t, "text", text);
    Set(t, "letter_mode", mode);
    Set(t, "font_face", face);
    return t;
}

CPaint* Child(CTextElement* t, int32_t i) { return static_cast<CPaint*>(t->ItemAt(i)); }

// The points of a child's first brush in the element's coordinates.
std::vector<std::pair<double, double>> Points(CPaint* p) {
    std::vector<std::pair<double, double>> out;
    double dx = p->GetNumberProperty("x") - p->GetCenterX(), dy = p->GetNumberProperty("y") - p->GetCenterY();
    CBrush* b = p->GetFirstBrush();
    for (int32_t i = 0; i < b->Count(); i++)
        if (b->ItemAt(i)->IsVector2D()) {
            auto* v = static_cast<CVector2D*>(b->ItemAt(i));
            out.emplace_back(v->x + dx, v->y + dy);
        }
    return out;
}

Ink InkOf(CPaint* p) {
    Ink ink;
    for (auto [x, y] : Points(p)) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
    }
    return ink;
}

int32_t Strokes(CPaint* p, int32_t kind) {
    int32_t n = 0;
    CBrush* b = p->GetFirstBrush();
    for (int32_t i = 0; i < b->Count(); i++)
        n += StrokeKindOf(b->ItemAt(i)) == kind;
    return n;
}

// All points of all children, in the element's coordinates.
std::vector<std::pair<double, double>> AllPoints(CTextElement* t) {
    std::vector<std::pair<double, double>> out;
    for (int32_t i = 0; i < t->Count(); i++) {
        auto p = Points(Child(t, i));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace

TEST_F(Text, ElementSizeWeightAndSlant) {
    // A cell height of 50 makes a font 250 pixels high read at 0.2: "Hg" spans most of the cell and the
    // tallest letter touches y = 0.
    Held<CTextElement> hg(MakeText("Hg", "single"));
    hg->Rebuild(false);
    ASSERT_EQ(hg->Count(), 1);
    Ink ink = InkOf(Child(hg.get(), 0));
    EXPECT_NEAR(ink.top, 0, 0.25);
    EXPECT_GT(ink.bottom - ink.top, 35);
    EXPECT_LT(ink.bottom - ink.top, 50);
    EXPECT_EQ(Strokes(Child(hg.get(), 0), kStrokeFillFont), 2);  // each glyph is filled by itself

    // The weight counts only with font_bold.
    auto streamOf = [](bool bold, double weight, double italicPercent) {
        Held<CTextElement> t(MakeText("l", "single"));
        SetBool(t.get(), "font_bold", bold);
        Set(t.get(), "font_weight", weight);
        Set(t.get(), "font_italic_percent", italicPercent);
        t->Rebuild(false);
        return Points(Child(t.get(), 0));
    };
    auto regular = streamOf(false, 70, 0);
    EXPECT_EQ(streamOf(false, 90, 0), regular);
    auto width = [](const std::vector<std::pair<double, double>>& pts) {
        auto [lo, hi] = std::minmax_element(pts.begin(), pts.end());
        return hi->first - lo->first;
    };
    EXPECT_GT(width(streamOf(true, 70, 0)), width(regular) * 1.2);

    // font_italic_percent 20 slants by 0.1: a point one unit above the baseline moves 0.1 right.
    auto slanted = streamOf(false, 70, 20);
    ASSERT_EQ(slanted.size(), regular.size());
    double baseline = 0;
    for (auto [x, y] : regular)
        baseline = std::max(baseline, y);  // "l" stands on the baseline
    for (size_t i = 0; i < regular.size(); i++) {
        EXPECT_NEAR(slanted[i].second, regular[i].second, 1e-9);
        EXPECT_NEAR(slanted[i].first - regular[i].first, -0.1 * regular[i].second, 1e-6);
    }
    (void)baseline;
}

TEST_F(Text, ElementLinesAndAlignment) {
    // Right alignment lines up the ink of the last letters; centre alignment shifts by half as much.
    auto firstPen = [](const char* align, const char* text, int32_t child) {
        Held<CTextElement> t(MakeText(text, "separate"));
        Set(t.get(), "align", align);
        t->Rebuild(false);
        return std::make_pair(InkOf(Child(t.get(), child)), t->Count());
    };
    auto [leftA, n] = firstPen("left", "a\r\nbc", 0);
    ASSERT_EQ(n, 3);
    auto rightA = firstPen("right", "a\r\nbc", 0).first, rightC = firstPen("right", "a\r\nbc", 2).first;
    auto centerA = firstPen("center", "a\r\nbc", 0).first;
    EXPECT_NEAR(rightA.right, rightC.right, 0.25);
    EXPECT_GT(rightA.left - leftA.left, 5);
    EXPECT_NEAR(centerA.left - leftA.left, (rightA.left - leftA.left) / 2, 1e-6);
    EXPECT_NEAR(firstPen("left", "a\r\nbc", 1).first.left, leftA.left, 2);

    // Line distances: L in single-shape mode, L + font_leading in the letter modes; a lone LF or CR
    // ends a line as CR LF does, in every mode.
    auto secondLineY = [](const char* mode, const char* text, double leading) {
        Held<CTextElement> t(MakeText(text, mode));
        Set(t.get(), "font_leading", leading);
        t->Rebuild(false);
        auto pts = AllPoints(t.get());
        std::sort(pts.begin(), pts.end(), [](auto a, auto b) { return a.second < b.second; });
        return std::make_pair(pts.empty() ? 0.0 : pts.back().second, pts.size());
    };
    for (const char* mode : {"single", "separate", "sprites"}) {
        auto crlf = secondLineY(mode, "A\r\nA", 0);
        for (const char* text : {"A\nA", "A\rA"})
            EXPECT_EQ(secondLineY(mode, text, 0), crlf) << mode << " " << (text[1] == '\n' ? "LF" : "CR");
    }
    double one = secondLineY("single", "A", 0).first, two = secondLineY("single", "A\r\nA", 7).first;
    double lineHeight = two - one;
    EXPECT_NEAR(lineHeight, std::round(lineHeight), 1e-6);  // whole units
    EXPECT_GT(lineHeight, 40);
    EXPECT_NEAR(secondLineY("separate", "A\r\nA", 7).first - one, lineHeight + 7, 1e-6);
}

TEST_F(Text, ElementLettersSpacesAndEmptyTexts) {
    Held<CTextElement> kept(MakeText("a b", "separate"));
    kept->Rebuild(false);
    ASSERT_EQ(kept->Count(), 3);
    EXPECT_STREQ(Child(kept.get(), 1)->GetName(), "T -  ");  // named after the space
    EXPECT_EQ(Strokes(Child(kept.get(), 1), kStrokeCloseFont) + Strokes(Child(kept.get(), 1), kStrokeFillFont), 0);
    EXPECT_EQ(Strokes(Child(kept.get(), 0), kStrokeFillFont), 1);

    Held<CTextElement> removed(MakeText("a b", "separate"));
    SetBool(removed.get(), "remove_spaces", true);
    removed->Rebuild(false);
    ASSERT_EQ(removed->Count(), 2);
    EXPECT_NEAR(InkOf(Child(removed.get(), 1)).left, InkOf(Child(kept.get(), 2)).left, 1e-9);

    Held<CTextElement> sprites(MakeText("ab", "sprites"));
    sprites->Rebuild(false);
    ASSERT_EQ(sprites->Count(), 2);
    EXPECT_TRUE(Child(sprites.get(), 0)->IsSprite());

    // A letter turns about the middle of its advance at half the height of an "o".
    CPaint* a = Child(kept.get(), 0);
    EXPECT_GT(a->GetCenterX(), 0);
    EXPECT_LT(a->GetCenterY(), 0);

    Held<CTextElement> wide(MakeText("\xe4\xb8\xad" "a", "separate"));
    Set(wide.get(), "font_charset", "unicode");
    wide->Rebuild(false);
    ASSERT_EQ(wide->Count(), 2);
    EXPECT_STREQ(Child(wide.get(), 0)->GetName(), "T - \xe4\xb8\xad");
    EXPECT_GT(Strokes(Child(wide.get(), 0), kStrokeLineSegment), 10);  // from the fallback face

    Held<CTextElement> letters(MakeText("xy", "separate"));
    letters->Rebuild(false);
    ASSERT_EQ(letters->Count(), 2);
    CMethodCall call(nullptr);
    call.AddArgument(NewStringUnit(""));
    letters->CallMethod("generate", call);
    EXPECT_EQ(letters->Count(), 0);
    Held<CTextElement> single(MakeText("", "single"));
    single->Rebuild(false);
    ASSERT_EQ(single->Count(), 1);
    EXPECT_EQ(Child(single.get(), 0)->GetFirstBrush()->Count(), 0);
}

TEST_F(Text, ElementReadsUtf8AndCodePageTextAlike) {
    auto points = [](const char* text, const char* charset) {
        Held<CTextElement> t(MakeText(text, "single", "DejaVu Sans"));
        Set(t.get(), "font_charset", charset);
        t->Rebuild(false);
        return t->Count() == 1 ? Points(Child(t.get(), 0)) : std::vector<std::pair<double, double>>{};
    };
    const char* mixed = "Hamburg \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe4\xb8\xad\xe6\x96\x87 \xc3\xa9";
    auto normal = points(mixed, "normal");
    EXPECT_GT(normal.size(), 200u);
    EXPECT_EQ(normal, points(mixed, "unicode"));
    // Text that is no UTF-8 keeps its code page: the byte 0xE9 is still e acute.
    EXPECT_EQ(points("\xe9", "normal"), points("\xc3\xa9", "normal"));
    EXPECT_NE(points("\xe9", "normal"), points("e", "normal"));
    // A character no installed face has is the .notdef box, not nothing.
    EXPECT_GE(points("\xee\x80\x80", "unicode").size(), 8u);
}

TEST_F(Text, ElementBrushReachesItsLetters) {
    Held<CTextElement> t(MakeText("ab", "separate"));
    t->Rebuild(false);
    ASSERT_EQ(t->Count(), 2);
    CBrush* brush = t->GetTextBrush();
    ASSERT_NE(brush, nullptr);
    EXPECT_FALSE(brush->Boolean(kBrushLine));
    EXPECT_NEAR(brush->Number(kBrushLineHardWidth), 0.3, 1e-9);
    // Changing the element's brush restyles every letter at once, without a rebuild.
    brush->SetFillColor(200, 10, 20);
    for (int32_t i = 0; i < 2; i++) {
        CBrush* letter = Child(t.get(), i)->GetFirstBrush();
        EXPECT_STREQ(letter->Text(kBrushFillColor), brush->Text(kBrushFillColor)) << i;
        EXPECT_GT(letter->Count(), 10) << "the strokes stay";
    }
    // A letter's own brush is its own until the element's brush changes again.
    std::string elementColour = brush->Text(kBrushFillColor);
    Child(t.get(), 0)->GetFirstBrush()->SetFillColor(0, 0, 255);
    EXPECT_NE(Child(t.get(), 0)->GetFirstBrush()->Text(kBrushFillColor), elementColour);
    EXPECT_EQ(Child(t.get(), 1)->GetFirstBrush()->Text(kBrushFillColor), elementColour);
    brush->SetFillColor(1, 2, 3);
    EXPECT_STREQ(Child(t.get(), 0)->GetFirstBrush()->Text(kBrushFillColor), brush->Text(kBrushFillColor));
    // Whether Flash shapes can show the brush.
    auto beyondFlash = [&]() {
        CMethodCall call(nullptr);
        Held<CUnit> answer(t->CallMethod("isBeyondFlash", call));
        return answer.get() != nullptr && answer->AsBoolean(nullptr);
    };
    EXPECT_FALSE(beyondFlash());
    brush->SetBoolean(kBrushLine, true);
    brush->SetLineWidth(1, 6);
    EXPECT_TRUE(beyondFlash());
}
