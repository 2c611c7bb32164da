// The element base: the property table, absolute flags, clones, the matrix, point mapping,
// accumulation through parents, bounds, hit tests and the topmost element under a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "element_test_support.h"
#include "elements/image.h"
#include "object/model_setup.h"
#include "object/property_flags.h"
#include "object/undo.h"
#include "raster/bitmap_filter.h"
#include "script/action_script.h"
#include "values/matrix_value.h"
#include "values/runtime/transform.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

// Exercises the element base from its stored records up to its geometry. The first tests compare
// the property table with a fixture and check flags, accessors and clones; the geometry tests then
// set numbers through accessors, names or the matrix itself and compare the result with worked
// values, a freshly built element or a brute-force search. Many follow one pattern: build or walk
// once so that results are kept, change something, then ask again to see that the kept result was
// dropped. Trees need Link after children are added, since mapping and accumulation follow the
// owner links it sets.
struct Row {
    std::string name, type, value;
    uint32_t flags;
};

// Takes four tab-separated fields a line: name, type, value and flags. The flags are hexadecimal,
// so "1F" is read as 31; std::stoul throws if that field is missing or holds no number, which
// fails the test instead of yielding a zero.
std::vector<Row> ReadPropertyRows() {
    std::ifstream in(std::string(VORP_FIXTURES_DIR) + "/elements/image_properties.tsv");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Row r;
        std::string flags;
        std::getline(fields, r.name, '\t');
        std::getline(fields, r.type, '\t');
        std::getline(fields, r.value, '\t');
        std::getline(fields, flags, '\t');
        r.flags = static_cast<uint32_t>(std::stoul(flags, nullptr, 16));
        rows.push_back(r);
    }
    return rows;
}

TEST(ElementBase, PropertyTableFollowsTheTranscribedRows) {
    EnsureTypeRegistry();
    std::vector<Row> rows = ReadPropertyRows();
    // Pins the table size, and also catches a fixture that could not be opened, which would read
    // as no rows.
    ASSERT_EQ(rows.size(), 65u);
    Held<CImage> image(new CImage(1));
    // The element's rows are the last 65 records. Counting back from the end finds their start
    // without assuming how many records the base class put in front of them.
    int32_t first = image->PropertyCount() - 65;
    ASSERT_GE(first, 0);
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        int32_t i = first + static_cast<int32_t>(k);
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(image->PropertyName(i), r.name.c_str());
        // The top four bits are masked off before comparing, so the fixture says nothing about
        // them.
        EXPECT_EQ(image->PropertyFlags(i) & 0x0FFFFFFF, r.flags);
        CUnit* v = image->PropertyValue(i);
        if (r.type == "number") {
            EXPECT_EQ(v->unitKind, CUnit::kUnitKindNumber);
            EXPECT_EQ(v->AsNumber(nullptr), std::stod(r.value));
        } else if (r.type == "boolean") {
            EXPECT_EQ(v->unitKind, CUnit::kUnitKindBoolean);
            EXPECT_EQ(v->AsBoolean(nullptr), r.value == "true");
        } else if (r.type == "text") {
            EXPECT_STREQ(v->AsText(nullptr), r.value.c_str());
        } else if (r.type == "unit") {
            EXPECT_TRUE(v->IsNullOrUndefined());
        } else if (r.type == "array") {
            // This must be an ASSERT: the cast on the next line is valid only for an array.
            ASSERT_TRUE(v->IsArray());
            EXPECT_EQ(static_cast<CArray*>(v)->Count(), 0);
        } else if (r.type == "transform") {
            EXPECT_NE(dynamic_cast<CTransformUnit*>(v), nullptr);
        } else {
            ADD_FAILURE() << "unknown type " << r.type;
        }
        // The static name table is indexed from zero without the base records, so k is used here
        // and i for the object. A row moved in one but not the other would make the kImage
        // constants reach the wrong record.
        EXPECT_STREQ(ImagePropertyName(static_cast<int32_t>(k)), r.name.c_str());
    }
    // Identity and chain of the plain element.
    EXPECT_EQ(image->GetTypeId(), 224);
    for (int32_t id : {1, 220, 221, 250, 224})
        EXPECT_TRUE(image->IsA(id)) << id;
    EXPECT_STREQ(image->GetClassName(), "Image");
    // A bare element (a prototype) declares nothing and reads the defaults.
    Held<CImage> bare(new CImage(0));
    // With 0 passed to the constructor there is no record to find, and the getters must fall back
    // to the same defaults a declared element holds, here a scale of 1.
    EXPECT_EQ(bare->FindProperty("x"), -1);
    EXPECT_EQ(bare->GetScaleX(), 1);
    EXPECT_EQ(bare->NumberAt(kImageShadowAlpha), 20);
}

// Elements and scripts declare the array's rows in one table with their own: the rows must stay
// those a plain array declares, each holding its shared default, whose count stays above its holders.
TEST(ElementBase, ArrayRowsComeFirstAsAPlainArrayDeclaresThem) {
    EnsureTypeRegistry();
    Held<CArray> plain(new CArray(true));
    ASSERT_EQ(plain->PropertyCount(), kDeclaredFirstIndex);
    Held<CImage> image(new CImage(1));
    Held<CImage> bare(new CImage(0));
    Held<CActionScript> script(new CActionScript(1));
    for (CObject* o : {static_cast<CObject*>(image.get()), static_cast<CObject*>(bare.get()),
                       static_cast<CObject*>(script.get())}) {
        SCOPED_TRACE(o->GetClassName());
        for (int32_t i = 0; i < kDeclaredFirstIndex; ++i) {
            EXPECT_STREQ(o->PropertyName(i), plain->PropertyName(i));
            EXPECT_EQ(o->PropertyFlags(i), plain->PropertyFlags(i));
            EXPECT_EQ(o->PropertyTypeCode(i), plain->PropertyTypeCode(i));
            // Compares addresses, not contents: each object must hold the same shared default unit
            // as the plain array. StoredPropertyValue is used because an ordinary read may make an
            // array in place of the stored default.
            EXPECT_EQ(o->StoredPropertyValue(i), plain->StoredPropertyValue(i));
        }
    }
    // The objects that declared them: the three above and the arrays the element holds (its
    // "features"; its other empty arrays are made on their first read). A shared default is counted
    // for a batch of holders at once, so its count covers them without telling them apart.
    int32_t holders = 3;
    // Counts arrays as they are stored. Reading through PropertyValue could create the element's
    // missing arrays during the count and so change the number being measured.
    for (int32_t i = 0; i < image->PropertyCount(); ++i)
        holders += image->StoredPropertyValue(i)->IsArray() ? 1 : 0;
    EXPECT_EQ(holders, 3 + 1);
    // The count must exceed 2 to the power 30 plus the four holders, that is 1073741828. With such
    // a margin the ordinary releases of these objects cannot bring a shared default down to zero.
    for (int32_t i = 0; i < kDeclaredFirstIndex; ++i)
        EXPECT_GT(plain->StoredPropertyValue(i)->refCount, (1 << 30) + holders) << i;
    EXPECT_EQ(bare->PropertyCount(), kDeclaredFirstIndex);
    EXPECT_EQ(image->PropertyCount(), kDeclaredFirstIndex + kImagePropertyCount);
    // The script's text follows them: typed as text, empty, the empty text every script starts with
    // (shared, so never changed in place).
    ASSERT_EQ(script->PropertyCount(), kDeclaredFirstIndex + 1);
    EXPECT_STREQ(script->PropertyName(kDeclaredFirstIndex), "text");
    EXPECT_EQ(script->PropertyTypeCode(kDeclaredFirstIndex), kPropertyText);
    CUnit* text = script->StoredPropertyValue(kDeclaredFirstIndex);
    EXPECT_TRUE(text->IsString());
    EXPECT_STREQ(text->AsText(nullptr), "");
    EXPECT_TRUE(IsSharedDefault(text));
    EXPECT_STREQ(script->GetText(), "");
}

TEST(ElementBase, AbsoluteFlagsAlphaAndAccessors) {
    EnsureTypeRegistry();
    Held<CImage> image(new CImage(1));
    // 0xA5 sets bits 0, 2, 5 and 7, a mix of set and clear bits, so a flag packed into the wrong
    // position would change the value that comes back.
    image->UnpackAbsoluteFlags(0xA5);
    EXPECT_EQ(image->PackAbsoluteFlags(), 0xA5);
    EXPECT_TRUE(image->HasAbsoluteComponent());
    // Bit 7 makes alpha absolute, as the accumulation test shows. It is packed with the others but
    // does not count as an absolute component.
    image->UnpackAbsoluteFlags(0x80);
    EXPECT_FALSE(image->HasAbsoluteComponent());
    image->ClearAbsoluteFlags();
    EXPECT_EQ(image->PackAbsoluteFlags(), 0);

    struct AlphaCase {
        double in, stored;
    };
    // Values are clamped to the range 0 to 1, and NaN is stored as 0. A plain pair of comparisons
    // would let NaN through, since it compares false with both limits.
    for (AlphaCase c : {AlphaCase{1.5, 1}, AlphaCase{-0.2, 0}, AlphaCase{0.25, 0.25}, AlphaCase{std::nan(""), 0}}) {
        image->SetAlpha(c.in);
        EXPECT_EQ(image->NumberAt(kImageAlpha), c.stored) << c.in;
    }
    // Accessors write into the held value, quietly; a shared value is replaced, not changed.
    CUnit* shared = image->PropertyUnit(kImageX);
    // The extra reference makes the unit shared, so SetX has to put a new unit in the record. The
    // old one still reading 0 shows that it was not written in place.
    AddReference(shared);
    image->SetX(7);
    EXPECT_EQ(shared->AsNumber(nullptr), 0);
    EXPECT_EQ(image->GetX(), 7);
    ReleaseReference(shared);
    image->SetSimpleSprite(true);
    EXPECT_TRUE(image->IsSprite());
    // The shadow offset is read as a whole number rounded up, 2.1 giving 3, and a number beyond
    // the range of int32_t stops at its maximum.
    image->AssignNumberAt(kImageShadowOffset, 2.1);
    EXPECT_EQ(image->GetShadowOffset(), 3);
    image->AssignNumberAt(kImageShadowOffset, 1e300);
    EXPECT_EQ(image->GetShadowOffset(), INT32_MAX);
    // The record holds a percentage while the accessor returns a fraction: the default 20 reads as
    // 0.2.
    EXPECT_DOUBLE_EQ(image->GetShadowAlpha(), 0.2);
}

TEST(ElementBase, ClonesAreNumberedFromTheirSource) {
    EnsureTypeRegistry();
    Held<CImage> ball(new CImage(1));
    ball->SetName("Ball", 0);
    ball->SetX(12);
    ball->UnpackAbsoluteFlags(0x41);
    // Bit 0x10000 asks for a name with "Clone" and 0x20000 for one with "Blur". Both draw from one
    // counter on the source, so after Clone 0 and Clone 1 the blur copy is numbered 2.
    Held<CUnit> first(ball->Clone(0x10000 | 0xA));
    Held<CUnit> second(ball->Clone(0x10000 | 0xA));
    auto* a = static_cast<CImage*>(first.get());
    auto* b = static_cast<CImage*>(second.get());
    EXPECT_STREQ(a->GetName(), "Ball Clone 0");
    EXPECT_STREQ(b->GetName(), "Ball Clone 1");
    EXPECT_EQ(a->CloneSource(), ball.get());
    EXPECT_EQ(b->CloneSource(), ball.get());
    EXPECT_EQ(ball->CloneCounter(), 2);
    EXPECT_EQ(a->PackAbsoluteFlags(), 0x41);
    // Sharing the matrix would let a move of the copy move the source as well.
    EXPECT_EQ(a->GetX(), 12);
    // The copy has a matrix of its own.
    EXPECT_NE(a->GetMatrix(), ball->GetMatrix());
    Held<CUnit> blur(ball->Clone(0x20000 | 0xA));
    EXPECT_STREQ(static_cast<CObject*>(blur.get())->GetName(), "Ball Blur 2");
}

TEST(ElementGeometry, MatrixCases) {
    EnsureTypeRegistry();
    struct Case {
        const char* what;
        double x, y, sx, sy, hx, hy, rotation, cx, cy;
        double px, py;        // a point of the element
        double ex, ey;        // where it lands in the parent
    };
    // A point is taken relative to the centre, transformed, then added to the position. In the
    // last case (2, 2) less the centre (1, 1) is (1, 1), scaled by (2, 3) to (2, 3), and the
    // position adds nothing. In the sheerY case y is 20 - 0.5 * 1 = 19.5.
    const Case cases[] = {
        {"identity maps the centre to the position", 5, 6, 1, 1, 0, 0, 0, 3, 4, 3, 4, 5, 6},
        {"rotation 90 turns +x into +y", 10, 20, 1, 1, 0, 0, 90, 0, 0, 1, 0, 10, 21},
        {"sheerY enters with a negative sign", 10, 20, 1, 1, 0, 0.5, 0, 0, 0, 1, 0, 11, 19.5},
        {"sheerX moves x by y", 0, 0, 1, 1, 0.5, 0, 0, 0, 0, 0, 2, 1, 2},
        {"scale about the centre", 0, 0, 2, 3, 0, 0, 0, 1, 1, 2, 2, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held<CImage> e(new CImage(1));
        e->SetPosition(c.x, c.y);
        e->SetScale(c.sx, c.sy);
        e->SetSheerX(c.hx);
        e->SetSheerY(c.hy);
        e->SetRotation(c.rotation);
        e->SetCenter(c.cx, c.cy);
        e->UpdateMatrix();
        double gx, gy;
        e->LocalToGlobal(gx, gy, c.px, c.py, true);
        EXPECT_NEAR(gx, c.ex, 1e-9);
        EXPECT_NEAR(gy, c.ey, 1e-9);
        double lx, ly;
        // Mapping the result back must return the starting point, so the inverse is tested with
        // the same cases.
        e->GlobalToLocal(lx, ly, gx, gy, true);
        EXPECT_NEAR(lx, c.px, 1e-9);
        EXPECT_NEAR(ly, c.py, 1e-9);
    }
    // The float offsets are added to the translation.
    Held<CImage> e(new CImage(1));
    // The position 1 and the offset 0.5 add up to a tx of 1.5. Neither counts as a transform:
    // HasTransform stays false for a pure translation and turns true even for a rotation of 1e-9.
    e->originOffsetX = 0.5f;
    e->SetPosition(1, 2);
    e->UpdateMatrix();
    EXPECT_EQ(e->GetMatrix()->tx, 1.5);
    EXPECT_FALSE(e->HasTransform());
    e->SetRotation(1e-9);
    e->UpdateMatrix();
    EXPECT_TRUE(e->HasTransform());
}

TEST(ElementGeometry, IntegerMappingSaturatesAndMissesOnNaN) {
    EnsureTypeRegistry();
    Held<CImage> e(new CImage(1));
    struct Case {
        double x, y, sx;
        bool ok;
        int32_t lx, ly;
    };
    // In the first case the origin lies at (-0.5, 2.9) in the element, and rounding down gives
    // (-1, 2). In the second the huge offsets saturate at opposite ends. A NaN scale or an
    // infinite position reports a miss and sets both results to INT32_MIN.
    const Case cases[] = {
        {0.5, -2.9, 1, true, -1, 2},
        {-1e300, 1e300, 1, true, INT32_MAX, INT32_MIN},
        {0, 0, std::nan(""), false, INT32_MIN, INT32_MIN},
        {std::numeric_limits<double>::infinity(), 0, 1, false, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        e->SetPosition(c.x, c.y);
        e->SetScaleX(c.sx);
        e->UpdateMatrix();
        // Starting at 7 shows that the outputs are written on a miss too, not left as they were.
        int32_t lx = 7, ly = 7;
        EXPECT_EQ(e->GlobalToLocalInt(lx, ly, 0, 0, true), c.ok) << c.x;
        EXPECT_EQ(lx, c.lx) << c.x;
        EXPECT_EQ(ly, c.ly) << c.x;
    }
    // A rectangle with a corner that is not a number is empty.
    e->SetPosition(0, 0);
    e->SetScaleX(std::nan(""));
    e->UpdateMatrix();
    // Filled with other numbers first, so that the zeros expected below must have been written by
    // the call.
    CRect out{1, 2, 3, 4};
    e->LocalRectToGlobal(out, CRect{0, 0, 10, 10}, true, true);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.right, 0);
    // With a huge but finite scale only the far edge overflows: 0 stays 0 and 10 * 1e300 saturates
    // to INT32_MAX. The rectangle is kept, unlike the NaN case above.
    e->SetScaleX(1e300);
    e->UpdateMatrix();
    e->LocalRectToGlobal(out, CRect{0, 0, 10, 10}, true, true);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.right, INT32_MAX);
}

// A rectangle through the element's own matrix is the box of its four corners as LocalToGlobal maps
// them one by one, rounded outwards or down, for matrices with every part set; a corner that is not
// a number gives the empty rectangle.
TEST(ElementGeometry, OwnRectangleIsTheBoxOfItsMappedCorners) {
    EnsureTypeRegistry();
    Held<CImage> e(new CImage(1));
    struct Case {
        double x, y, sx, sy, hx, rotation, cx, cy;
    };
    const Case cases[] = {
        {0.25, -3.5, 1, 1, 0, 0, 0, 0},         // identity 2 x 2 part
        {10.3, 7.9, 1.7, 0.6, 0, 33.3, 2.5, -1.25},
        {-4.1, 2.2, 0.9, 1.3, 0.07, 251.0, 7, 3},
        {1e9, -1e9, 3e-3, 250, -0.1, 90, 0.5, 0.5},
    };
    const CRect rect{-7, 3, 12, 19};
    for (const Case& c : cases) {
        e->SetPosition(c.x, c.y);
        e->SetScale(c.sx, c.sy);
        e->SetSheerX(c.hx);
        e->SetRotation(c.rotation);
        e->SetCenter(c.cx, c.cy);
        e->UpdateMatrix();
        // The corners are gathered as floats, so the expected edges are narrowed before they are
        // rounded to integers. Starting from the largest float and its negative lets the first
        // corner replace all four.
        float l = 3.4028235e38f, t = 3.4028235e38f, r = -3.4028235e38f, b = -3.4028235e38f;
        for (double px : {double(rect.left), double(rect.right)})
            for (double py : {double(rect.top), double(rect.bottom)}) {
                double gx, gy;
                e->LocalToGlobal(gx, gy, px, py, false);
                l = std::min(l, static_cast<float>(gx)), r = std::max(r, static_cast<float>(gx));
                t = std::min(t, static_cast<float>(gy)), b = std::max(b, static_cast<float>(gy));
            }
        // Outward rounding takes the ceiling of the right and bottom edges; otherwise all four
        // edges round down. In the first case the right edge is 12 + 0.25 = 12.25, giving 13 or
        // 12, and the left edge is -6.75, giving -7 both ways.
        for (bool outward : {true, false}) {
            CRect out;
            e->LocalRectToGlobal(out, rect, false, outward);
            EXPECT_EQ(out.left, FloorToInt32(l)) << c.rotation;
            EXPECT_EQ(out.top, FloorToInt32(t)) << c.rotation;
            EXPECT_EQ(out.right, outward ? CeilToInt32(r) : FloorToInt32(r)) << c.rotation;
            EXPECT_EQ(out.bottom, outward ? CeilToInt32(b) : FloorToInt32(b)) << c.rotation;
        }
    }
    // Only the y scale is NaN here, yet the whole rectangle must become empty, including the x
    // edges.
    e->SetScaleY(std::nan(""));
    e->UpdateMatrix();
    CRect out{1, 2, 3, 4};
    e->LocalRectToGlobal(out, rect, false, true);
    EXPECT_TRUE(out.left == 0 && out.top == 0 && out.right == 0 && out.bottom == 0);
}

TEST(ElementGeometry, BoundsHitEdgesCollapseAndWidth) {
    EnsureTypeRegistry();
    Held<CImage> e(NewBox(0, 0, 100, 50));
    CRect w = e->GetWindowBounds(0u);
    EXPECT_EQ(w.right, 100);
    EXPECT_EQ(w.bottom, 50);
    // Left and top edges hit, right and bottom miss.
    EXPECT_TRUE(e->HitTestPoint(0, 0));
    // The box is half open: 99 and 49 are the last whole coordinates inside a box of 100 by 50.
    EXPECT_TRUE(e->HitTestPoint(99, 49));
    EXPECT_FALSE(e->HitTestPoint(100, 10));
    EXPECT_FALSE(e->HitTestPoint(10, 50));
    EXPECT_FALSE(e->HitTest(std::nan(""), 1));
    // A shadow grows the right and bottom edges unless left out.
    e->SetShadowOn(true);
    EXPECT_EQ(e->GetWindowBounds(0u).right, 104);
    EXPECT_EQ(e->GetWindowBounds(0x20u).right, 100);
    e->SetShadowOn(false);

    // At this scale the 100 wide box is drawn 0.1 wide, which marks the element as collapsed; the
    // flag is refreshed by UpdateMatrix and must clear again once the scale grows.
    e->SetScaleX(0.001);
    e->UpdateMatrix();
    EXPECT_EQ(e->collapsed, 1);
    e->SetScaleX(2);
    e->UpdateMatrix();
    EXPECT_EQ(e->collapsed, 0);
    EXPECT_EQ(e->GetBoundsWidth(), 200);
    // SetWidth works through the scale: a box 200 wide at scale 2 needs 2 * 300 / 200 = 3 to
    // become 300 wide. Setting the present width again must leave that scale alone.
    e->SetWidth(300);
    EXPECT_DOUBLE_EQ(e->GetScaleX(), 3);
    e->SetWidth(e->GetBoundsWidth());
    EXPECT_DOUBLE_EQ(e->GetScaleX(), 3);
    Held<CImage> empty(new CImage(1));
    // Without content the present width is zero and no ratio can be formed, so the scale stays at
    // 1.
    empty->SetWidth(300);
    EXPECT_EQ(empty->GetScaleX(), 1);
}

TEST(ElementGeometry, AccumulationStopsWhereItShould) {
    EnsureTypeRegistry();
    Tree t;
    CImage* root = t.Root();
    CImage* sprite = t.Add(root, NewBox(0, 0, 10, 10));
    // The sprite switch is set before Link, which records the nearest sprite above an element as
    // its spriteAncestor; accumulation of rotation and scale stops there.
    sprite->SetEnableSprite(true);
    sprite->SetRotation(30);
    sprite->SetScale(2, 3);
    sprite->SetAlpha(0.5);
    CImage* mid = t.Add(sprite, NewBox(0, 0, 10, 10));
    mid->SetRotation(10);
    mid->SetScale(0.5, 0.5);
    mid->SetAlpha(0.5);
    CImage* leaf = t.Add(mid, NewBox(0, 0, 10, 10));
    leaf->SetRotation(5);
    leaf->SetSheerX(0.25);
    leaf->SetAlpha(0.5);
    t.Link();
    EXPECT_EQ(leaf->transformParent, mid);
    EXPECT_EQ(leaf->spriteAncestor, sprite);
    EXPECT_EQ(mid->spriteAncestor, sprite);
    EXPECT_EQ(sprite->spriteAncestor, nullptr);
    // Alpha goes through the sprite, rotation and scale stop at it.
    EXPECT_DOUBLE_EQ(leaf->GetAccumulatedAlpha(), 0.125);
    // 0.125 * 255 is 31.875, and the fraction is dropped instead of rounded.
    EXPECT_EQ(leaf->GetAccumulatedAlpha255(), 31);
    // The leaf's 5 and the parent's 10 are added; the 30 of the sprite is left out. The scale
    // below likewise takes the parent's 0.5 but not the sprite's 2.
    EXPECT_DOUBLE_EQ(leaf->GetAccumulatedRotation(), 15);
    EXPECT_DOUBLE_EQ(leaf->GetAccumulatedScaleX(), 0.5);
    EXPECT_DOUBLE_EQ(leaf->GetAccumulatedSheerX(), 0.25);
    // Unlike the scale above, this one goes on through the sprite: 0.5 * 2 = 1 across and 0.5 * 3
    // = 1.5 down, of which the smaller is returned.
    EXPECT_DOUBLE_EQ(leaf->GetAccumulatedMinScale(), 0.5 * 2);
    // With alpha absolute the leaf answers with its own 0.5 and the two values above it are
    // ignored.
    leaf->UnpackAbsoluteFlags(0x80);
    EXPECT_DOUBLE_EQ(leaf->GetAccumulatedAlpha(), 0.5);

    // An absolute x inside a rotated non-sprite parent keeps its x; making the rest absolute stores
    // the accumulated values.
    leaf->UnpackAbsoluteFlags(0x01);
    leaf->SetPosition(40, 3);
    t.Link();
    EXPECT_EQ(leaf->GetGlobalX(), 40);
    // Read before MakeComponentsAbsolute, which overwrites the stored numbers with these
    // accumulated ones.
    double gy = leaf->GetGlobalY();
    double rotation = leaf->GetAccumulatedRotation();
    double scaleX = leaf->GetAccumulatedScaleX();
    EXPECT_TRUE(leaf->MakeComponentsAbsolute());
    // Bits 0 to 6 are now set. Alpha has bit 7 and is left out, so its accumulation does not
    // change.
    EXPECT_EQ(leaf->PackAbsoluteFlags(), 0x7F);
    EXPECT_EQ(leaf->GetX(), 40);
    EXPECT_DOUBLE_EQ(leaf->GetY(), gy);
    EXPECT_DOUBLE_EQ(leaf->GetRotation(), rotation);
    EXPECT_DOUBLE_EQ(leaf->GetScaleX(), scaleX);
    leaf->ClearAbsoluteFlags();
    // With no absolute component to start from the call does nothing and returns false.
    EXPECT_FALSE(leaf->MakeComponentsAbsolute());
    // The colour tint comes from the nearest element that has one.
    static const uint8_t tint[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(leaf->GetInheritedColorTint(), nullptr);
    // The lookup returns the very pointer that was set, so the bytes must stay valid while an
    // element refers to them; that is why the array is static.
    mid->SetColorTint(tint);
    EXPECT_EQ(leaf->GetInheritedColorTint(), tint);
}

// Every element tested through its chain, in drawing order: the last hit is the topmost.
CImage* BruteForceTopmost(const std::vector<CImage*>& drawingOrder, const std::vector<CRect>& bounds, double x,
                          double y) {
    CImage* top = nullptr;
    for (size_t k = 0; k < drawingOrder.size(); ++k) {
        CImage* e = drawingOrder[k];
        bool shown = true;
        // An element is hidden by an invisible ancestor at whatever height, so the walk goes up
        // through all parents and not just the nearest.
        for (CObject* p = e; p != nullptr; p = p->GetParent())
            if (!p->IsVisible())
                shown = false;
        if (!shown)
            continue;
        const CRect& b = bounds[k];
        double lx, ly;
        e->GlobalToLocal(lx, ly, x, y, true);
        // A number that differs from itself is NaN; a point that cannot be mapped counts as a
        // miss.
        if (!(lx == lx) || !(ly == ly))
            continue;
        // Rounding down before comparing gives the same half-open rule as the hit test: with edges
        // 0 and 100, 99.5 becomes 99 and hits, while -0.5 becomes -1 and misses.
        double fx = std::floor(lx), fy = std::floor(ly);
        if (fx >= b.left && fx < b.right && fy >= b.top && fy < b.bottom)
            top = e;
    }
    return top;
}

TEST(ElementGeometry, TopmostDescentAgreesWithBruteForce) {
    EnsureTypeRegistry();
    // The fixed seed repeats the same trees and points, so a failing round can be reproduced.
    std::mt19937 rng(20241214);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int32_t round = 0; round < 5; ++round) {
        Tree t;
        std::vector<CImage*> all{t.Root()};
        for (int32_t n = 0; n < 60; ++n) {
            // The parent is drawn from the elements made so far, the root included, which gives
            // trees of uneven depth and width without a cycle.
            CImage* parent = all[static_cast<size_t>(unit(rng) * all.size())];
            int32_t l = static_cast<int32_t>(unit(rng) * 60) - 30, tp = static_cast<int32_t>(unit(rng) * 60) - 30;
            CImage* e = t.Add(parent, NewBox(l, tp, l + 5 + static_cast<int32_t>(unit(rng) * 40),
                                             tp + 5 + static_cast<int32_t>(unit(rng) * 40)));
            e->SetPosition(unit(rng) * 200 - 100, unit(rng) * 200 - 100);
            e->SetRotation(unit(rng) < 0.5 ? unit(rng) * 360 : 0);
            e->SetScale(0.5 + unit(rng), 0.5 + unit(rng));
            e->SetCenter(unit(rng) * 10, unit(rng) * 10);
            if (unit(rng) < 0.15)
                e->SetEnableSprite(true);
            // Picks one of bits 0 to 6, the flags that affect placement; bit 7 concerns alpha and
            // would not move a hit.
            if (unit(rng) < 0.1)
                e->UnpackAbsoluteFlags(1 << static_cast<int32_t>(unit(rng) * 7));
            // Hidden elements sit anywhere in the tree, so the search must also skip the visible
            // children below them.
            if (unit(rng) < 0.05)
                e->SetVisible(0);
            all.push_back(e);
        }
        t.Link();
        std::vector<CImage*> order;
        t.DrawingOrder(t.Root(), order);
        std::vector<CRect> bounds;
        // Taken once for the 20000 points because nothing changes between them. The list runs
        // parallel to order, and the brute-force search relies on matching indexes.
        for (CImage* e : order)
            bounds.push_back(e->GetLocalBounds(1));
        for (int32_t k = 0; k < 20000; ++k) {
            double x = unit(rng) * 500 - 250, y = unit(rng) * 500 - 250;
            CImage* expected = BruteForceTopmost(order, bounds, x, y);
            ASSERT_EQ(t.Root()->FindElementAt(x, y), expected) << round << " " << x << " " << y;
        }
        // A change after the kept bounds were taken is seen by the next test.
        CImage* last = all.back();
        // The element may still lie under a hidden parent. The expected answer is therefore worked
        // out by brute force again and not assumed to be this element.
        last->SetVisible(1);
        last->SetPosition(1000, 1000);
        last->SetScale(1, 1);
        last->SetRotation(0);
        last->ClearAbsoluteFlags();
        t.Link();
        // With scale 1 and no rotation, position plus local edge minus centre is the box's corner
        // in the parent's coordinates. The added 0.5 puts the point clearly inside, away from
        // rounding at the edge.
        double lx = 1000 + last->GetLocalBounds(1).left - last->GetCenterX() + 0.5;
        double ly = 1000 + last->GetLocalBounds(1).top - last->GetCenterY() + 0.5;
        double gx, gy;
        if (last->transformParent != nullptr)
            last->transformParent->LocalToGlobal(gx, gy, lx, ly, true);
        else
            gx = lx, gy = ly;
        // Local bounds include those of the children, so moving one element can change the bounds
        // of its ancestors and the old list no longer fits.
        bounds.clear();
        for (CImage* e : order)
            bounds.push_back(e->GetLocalBounds(1));
        EXPECT_EQ(t.Root()->FindElementAt(gx, gy), BruteForceTopmost(order, bounds, gx, gy));
    }
}

// Each level takes its children's bounds once: a deep chain of scaled elements answers at once
// (when a level took them twice, depth 60 never finished).
TEST(ElementGeometry, DeepChainBoundsTakeEachLevelOnce) {
    EnsureTypeRegistry();
    Tree t;
    CImage* parent = t.Root();
    std::vector<CImage*> chain;
    for (int i = 0; i < 60; ++i) {
        parent = t.Add(parent, NewBox(0, 0, 10, 10));
        parent->SetScale(1.01, 1.01);
        parent->SetRotation(1);
        chain.push_back(parent);
    }
    t.Link();
    for (CImage* e : chain)
        e->UpdateMatrix();
    CRect w = chain.front()->GetWindowBounds(0u);
    EXPECT_GT(w.right, w.left);
    EXPECT_EQ(chain.front()->collapsed, 0);
    // The last box is now 10 * 1e-6 wide and collapses on its own rebuild; at the end of a long
    // chain the flag still follows the element's own scale.
    chain.back()->SetScale(1e-6, 1e-6);
    chain.back()->UpdateMatrix();
    EXPECT_EQ(chain.back()->collapsed, 1);
}

TEST(ElementGeometry, OwnerLinksAndPointsFromAncestors) {
    EnsureTypeRegistry();
    Tree t;
    CImage* a = t.Add(t.Root(), NewBox(0, 0, 10, 10));
    a->SetPosition(100, 0);
    CImage* b = t.Add(a, NewBox(0, 0, 10, 10));
    b->SetPosition(10, 20);
    b->SetEnableSprite(true);
    CImage* c = t.Add(b, NewBox(0, 0, 10, 10));
    t.Link();
    // The link is cleared by hand so that only UpdateOwnerLinks can have restored it.
    c->transformParent = nullptr;
    c->UpdateOwnerLinks();
    EXPECT_EQ(c->transformParent, b);
    EXPECT_EQ(c->owner, b);
    EXPECT_EQ(c->spriteAncestor, b);
    int32_t x = 0, y = 0;
    // The point is given in the coordinates of a, so only the position (10, 20) of b is taken off:
    // (15, 25) becomes (5, 5). The 100 that places a in the root plays no part.
    EXPECT_TRUE(b->MapPointFromAncestor(a, x, y, 15, 25));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);
    // An element counts as its own ancestor here, and the point comes back unchanged.
    EXPECT_TRUE(a->MapPointFromAncestor(a, x, y, 15, 25));
    EXPECT_EQ(x, 15);
    // The ancestor must lie above the element; asked the wrong way round, the call reports
    // failure.
    EXPECT_FALSE(a->MapPointFromAncestor(c, x, y, 1, 1));
}

TEST(ElementGeometry, ChainWalksFollowLinkChanges) {
    EnsureTypeRegistry();
    Tree t;
    CImage* root = t.Root();
    root->SetX(100);
    CImage* sprite = t.Add(root, NewBox(0, 0, 10, 10));
    sprite->SetX(10);
    sprite->SetEnableSprite(true);
    CImage* mid = t.Add(sprite, NewBox(0, 0, 10, 10));
    mid->SetX(1);
    CImage* leaf = t.Add(mid, NewBox(0, 0, 10, 10));
    leaf->SetX(0.5);
    t.Link();
    // Each change follows a walk that kept the links as they were; the next walk takes the new ones.
    struct Case {
        const char* what;
        std::function<void()> change;
        double x;
    };
    // The cases run in order on one tree, each starting from the links the last one left. Linked
    // normally, x is 100 + 10 + 1 + 0.5 = 111.5; an absolute x skips the middle element's 1, and
    // owners set straight to the root leave 100 + 0.5. The final case needs the links that the one
    // before restores.
    const Case cases[] = {
        {"as linked", [] {}, 111.5},
        {"an absolute x goes to the sprite", [&] { leaf->UnpackAbsoluteFlags(1); }, 110.5},
        {"cleared flags go to the parent again", [&] { leaf->ClearAbsoluteFlags(); }, 111.5},
        {"a flag set by a place record", [&] { leaf->SetAbsoluteFlag(0, 1); }, 110.5},
        {"and cleared by one", [&] { leaf->SetAbsoluteFlag(0, 0); }, 111.5},
        {"new owners", [&] { leaf->SetOwners(nullptr, root, nullptr, root); }, 100.5},
        {"the owners found again", [&] { leaf->UpdateOwnerLinks(); }, 111.5},
        {"a parent's matrix changed by a script", [&] { mid->GetMatrix()->tx = 2; }, 112.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double gx, gy;
        // This walk is there for its side effect: it makes the element keep its links, so that the
        // change has something out of date to replace.
        leaf->LocalToGlobal(gx, gy, 0, 0, true);
        c.change();
        leaf->LocalToGlobal(gx, gy, 0, 0, true);
        EXPECT_EQ(gx, c.x);
        float fx = 0, fy = 0;
        // The float mapping is a second way through the chain and must notice the same changes.
        leaf->LocalToGlobalFloat(fx, fy);
        EXPECT_EQ(fx, static_cast<float>(c.x));
    }
}

TEST(ElementGeometry, AMoveOutlivesAForgottenCopyOfTheMatrix) {
    EnsureTypeRegistry();
    // A move by accessor leaves the block to be built again; whatever then has the copy taken again
    // must still build it from the moved values, not copy the matrix the last build left.
    struct Case {
        const char* what;
        std::function<void(CImage* e)> forget;
    };
    // ReplaceMatrix passes the old matrix to its caller along with a reference, which these cases
    // release at once.
    const Case cases[] = {
        {"the matrix handed out", [](CImage* e) { e->GetMatrix(); }},
        {"the matrix replaced by one put back", [](CImage* e) { ReleaseReference(e->ReplaceMatrix(NewMatrixUnit(), false)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        CImage* root = t.Root();
        root->SetX(100);
        CImage* leaf = t.Add(root, NewBox(0, 0, 10, 10));
        leaf->SetX(1);
        t.Link();
        double gx, gy;
        leaf->LocalToGlobal(gx, gy, 0, 0, true);
        ASSERT_EQ(gx, 101);
        // UpdateMatrix is deliberately not called after the move, so the walk itself has to build
        // the matrix: 100 + 5 = 105, where a stale copy would still give 101.
        leaf->SetX(5);
        c.forget(leaf);
        leaf->LocalToGlobal(gx, gy, 0, 0, true);
        EXPECT_EQ(gx, 105);
        float fx = 0, fy = 0;
        leaf->LocalToGlobalFloat(fx, fy);
        EXPECT_EQ(fx, 105.0f);
    }
}

TEST(ElementGeometry, UpdateMatrixFollowsEveryWriteAfterABuild) {
    EnsureTypeRegistry();
    // Each write follows a build that nothing changed since; the next UpdateMatrix must give the
    // matrix a fresh element with the same values gets, in the transform and in chain walks.
    struct Case {
        const char* what;
        std::function<void(CImage* e, CImage* other)> write;
    };
    // Reads the matrix from the transform's record, where a script would find it, so that record
    // is checked as well as the mapping.
    auto matrixOf = [](CImage* e) { return static_cast<CTransformUnit*>(e->GetTransform())->GetMatrix(); };
    const Case cases[] = {
        {"an accessor", [](CImage* e, CImage*) { e->SetX(11); }},
        {"a write by name", [](CImage* e, CImage*) { e->SetProperty("y", NewNumberUnit(21), 0, nullptr); }},
        {"a quiet write by name",
         [](CImage* e, CImage*) { e->SetProperty("rotation", NewNumberUnit(45), kSetQuiet, nullptr); }},
        {"a number assigned in place",
         [](CImage* e, CImage*) {
             // The record's own unit: a read by name answers with a number made for the reader.
             e->PropertyValue(e->FindProperty("scaleX"))->AssignNumber(5, nullptr);
         }},
        {"an origin offset", [](CImage* e, CImage*) { e->originOffsetX = 0.25f; }},
        {"the matrix written through GetMatrix", [](CImage* e, CImage*) { e->GetMatrix()->a = 7; }},
        {"the matrix changed by a script",
         [&](CImage* e, CImage*) {
             // The matrix reads the number and keeps no reference: the unit stays the caller's.
             CUnit* tx = NewNumberUnit(9);
             AddReference(tx);
             matrixOf(e)->SetProperty("tx", tx, 0, nullptr);
             ReleaseReference(tx);
         }},
        {"a new transform", [](CImage* e, CImage*) { e->SetProperty("transform", NewTransformUnit(), 0, nullptr); }},
        {"a matrix put back", [](CImage* e, CImage*) { ReleaseReference(e->ReplaceMatrix(NewMatrixUnit(), false)); }},
        {"the transform taken by another element",
         [](CImage* e, CImage* other) {
             // Both elements now hold one transform and build into it in turn, the other one last.
             // The next UpdateMatrix of e must write its own numbers again, although none of them
             // changed.
             other->SetProperty("transform", e->GetTransform(), kSetQuiet, nullptr);
             e->UpdateMatrix();
             other->UpdateMatrix();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held<CImage> e(new CImage(1));
        Held<CImage> other(new CImage(1));
        e->SetPosition(10, 20);
        e->SetScale(2, 3);
        e->SetRotation(30);
        e->SetCenter(1, 2);
        other->SetPosition(-5, 4);
        // The second call finds nothing changed since the first. The write under test thus meets
        // an element that could skip its next build, which is where a missed change would show.
        e->UpdateMatrix();
        e->UpdateMatrix();
        c.write(e.get(), other.get());
        e->UpdateMatrix();

        Held<CImage> fresh(new CImage(1));
        // The values are read back from e, so the fresh element follows whatever the write did to
        // the numbers. Where the write touched just the matrix, such as setting a to 7, the
        // numbers are as before and the next build must overwrite the 7.
        fresh->SetPosition(e->GetX(), e->GetY());
        fresh->SetScale(e->GetScaleX(), e->GetScaleY());
        fresh->SetRotation(e->GetRotation());
        fresh->SetCenter(e->GetCenterX(), e->GetCenterY());
        fresh->originOffsetX = e->originOffsetX;
        fresh->UpdateMatrix();
        double gx, gy, fx, fy;
        e->LocalToGlobal(gx, gy, 3, -4, true);
        fresh->LocalToGlobal(fx, fy, 3, -4, true);
        // Compared exactly, without a tolerance: equal inputs must pass through the same
        // arithmetic whether the matrix is rebuilt or built for the first time.
        EXPECT_EQ(gx, fx);
        EXPECT_EQ(gy, fy);
        const CMatrix& m = *matrixOf(e.get());
        const CMatrix& f = *matrixOf(fresh.get());
        EXPECT_EQ(m.a, f.a);
        EXPECT_EQ(m.b, f.b);
        EXPECT_EQ(m.c, f.c);
        EXPECT_EQ(m.d, f.d);
        EXPECT_EQ(m.tx, f.tx);
        EXPECT_EQ(m.ty, f.ty);
    }
    // The collapse test follows the content.
    Tree t;
    // The root has no content yet and so starts out collapsed. A child 100 wide is drawn 50 wide
    // at scale 0.5 and clears the flag; shrunk to 0.001 it is 0.05 wide and sets it again.
    CImage* root = t.Root();
    root->SetScale(0.5, 0.5);
    root->UpdateMatrix();
    root->UpdateMatrix();
    EXPECT_EQ(root->collapsed, 1);
    CImage* child = t.Add(root, NewBox(0, 0, 100, 100));
    t.Link();
    root->UpdateMatrix();
    EXPECT_EQ(root->collapsed, 0);
    root->UpdateMatrix();
    EXPECT_EQ(root->collapsed, 0);
    // Nothing on the root itself changes here, and the child is not rebuilt by hand; the root must
    // still notice that its content shrank.
    child->SetScale(0.001, 0.001);
    root->UpdateMatrix();
    EXPECT_EQ(root->collapsed, 1);
}

// A build keeps its numbers in the element's block and writes the matrix of the transform only
// when somebody could see it. Every reader sees the numbers of the last build, as it sees them in an
// element whose matrix was handed out before its first build (every build writes it), also when the
// element moved by accessor since and was not built again.
TEST(ElementGeometry, EveryReaderOfTheMatrixSeesTheLastBuild) {
    EnsureTypeRegistry();
    using Numbers = std::vector<double>;
    // Collects the eight numbers of a matrix, the centre included, into one vector, so that a
    // single comparison covers them and prints both sides on failure.
    auto numbersOf = [](const CUnit* unit) {
        const CMatrix* m = static_cast<const CMatrix*>(unit);
        return Numbers{m->a, m->b, m->c, m->d, m->tx, m->ty, m->centreX, m->centreY};
    };
    auto transformOf = [](CImage* e) { return static_cast<CTransformUnit*>(e->GetTransform()); };
    struct Case {
        const char* what;
        std::function<Numbers(CImage* e)> read;
    };
    const Case cases[] = {
        {"GetMatrix", [&](CImage* e) { return numbersOf(e->GetMatrix()); }},
        {"the transform's record", [&](CImage* e) { return numbersOf(transformOf(e)->GetMatrix()); }},
        {"by name, as a script reads it",
         [&](CImage* e) { return numbersOf(e->GetProperty("transform", nullptr)->GetProperty("matrix", nullptr)); }},
        {"a copy of the transform",
         [&](CImage* e) {
             Held<CTransformUnit> copy(static_cast<CTransformUnit*>(transformOf(e)->Clone(kCloneFull)));
             return numbersOf(copy->GetMatrix());
         }},
        {"a matrix put in its place",
         [&](CImage* e) {
             CMatrix* old = e->ReplaceMatrix(NewMatrixUnit(), false);
             Numbers seen = numbersOf(old);
             ReleaseReference(old);
             return seen;
         }},
        {"a matrix put in to draw through, then put back",
         [&](CImage* e) {
             // The old matrix arrives with a reference that belongs to this code. It is kept while
             // the matrix is put back and read, and given up last.
             CMatrix* old = e->ReplaceMatrix(NewMatrixUnit(), true);
             ReleaseReference(e->ReplaceMatrix(old, false));
             Numbers seen = numbersOf(old);
             ReleaseReference(old);
             return seen;
         }},
        {"the transform held since the build, after another build",
         [&](CImage* e) {
             // Holding the transform makes it visible to somebody outside the element, so the
             // build after the move must write it out.
             Held<CTransformUnit> t(transformOf(e));
             e->SetY(40);
             e->UpdateMatrix();
             return numbersOf(t->GetMatrix());
         }},
        {"the transform held, then replaced in its record",
         [&](CImage* e) {
             // The new transform gets the next build, the old one keeps the last build before.
             Held<CTransformUnit> t(transformOf(e));
             e->SetProperty("transform", NewTransformUnit(), 0, nullptr);
             e->SetY(41);
             e->UpdateMatrix();
             Numbers seen = numbersOf(transformOf(e)->GetMatrix());
             const Numbers old = numbersOf(t->GetMatrix());
             seen.insert(seen.end(), old.begin(), old.end());
             return seen;
         }},
        {"the transform taken by another element",
         [&](CImage* e) {
             Held<CImage> other(new CImage(1));
             other->SetProperty("transform", e->GetTransform(), kSetQuiet, nullptr);
             // Read while the other element shares the transform; the other one then gets a new
             // transform, so that e is the sole element using its own again before the next build.
             Numbers seen = numbersOf(transformOf(other.get())->GetMatrix());
             other->SetProperty("transform", NewTransformUnit(), kSetQuiet, nullptr);
             return seen;
         }},
        {"undo of a move",
         [&](CImage* e) {
             e->SaveUndo(kUndoAll);
             e->SetX(30);
             e->UpdateMatrix();
             e->Undo();
             // Drops the saved step, so that the undo history does not keep it for the following
             // cases.
             TrimUndoHistory(0);
             return numbersOf(transformOf(e)->GetMatrix());
         }},
        {"a write by name, then the record",
         [&](CImage* e) {
             e->SetProperty("y", NewNumberUnit(25), 0, nullptr);
             return numbersOf(transformOf(e)->GetMatrix());
         }},
        {"a point mapped after a script changed another matrix",
         [&](CImage* e) {
             Held<CMatrix> elsewhere(NewMatrixUnit());
             Held<CUnit> tx(NewNumberUnit(3));
             elsewhere->SetProperty("tx", tx.get(), 0, nullptr);
             // The images of (0, 0), (1, 0) and (0, 1) fix an affine mapping completely, so these
             // six numbers stand for the whole matrix.
             Numbers seen(6);
             e->LocalToGlobal(seen[0], seen[1], 0, 0, true);
             e->LocalToGlobal(seen[2], seen[3], 1, 0, true);
             e->LocalToGlobal(seen[4], seen[5], 0, 1, true);
             return seen;
         }},
    };
    // In the second pass x is set to 13 after the build with 12. A plain read of the record must
    // still show 12 until the next build, while a point mapping takes the move into account.
    for (bool moved : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (moved ? ", moved since" : ""));
            Held<CImage> e(NewBox(0, 0, 10, 10));
            Held<CImage> reference(NewBox(0, 0, 10, 10));
            // Handing out the matrix before the first build makes the reference write it on each
            // build. The tested element gets no such call and may put the writing off; the two
            // must not be told apart.
            reference->GetMatrix();
            for (CImage* x : {e.get(), reference.get()}) {
                x->SetPosition(10, 20);
                x->SetScale(2, 3);
                x->SetRotation(30);
                x->SetCenter(1, 2);
                x->UpdateMatrix();
                x->SetX(12);
                x->UpdateMatrix();
                x->UpdateMatrix();
                if (moved)
                    x->SetX(13);
            }
            EXPECT_EQ(c.read(e.get()), c.read(reference.get()));
            // And after the next build.
            e->UpdateMatrix();
            reference->UpdateMatrix();
            EXPECT_EQ(numbersOf(transformOf(e.get())->GetMatrix()), numbersOf(transformOf(reference.get())->GetMatrix()));
            double gx, gy, rx, ry;
            e->LocalToGlobal(gx, gy, 3, -4, true);
            reference->LocalToGlobal(rx, ry, 3, -4, true);
            EXPECT_EQ(gx, rx);
            EXPECT_EQ(gy, ry);
        }
    }

    // A transform that outlives its element holds the numbers of the element's last build.
    CTransformUnit* kept;
    {
        Held<CImage> e(NewBox(0, 0, 10, 10));
        e->SetPosition(10, 20);
        e->UpdateMatrix();
        kept = transformOf(e.get());
        AddReference(kept);
        e->SetPosition(50, 60);
        e->UpdateMatrix();
        // Set but not built, so the held transform must end up with 50 and 60, not with 70.
        e->SetX(70);
    }
    // Whatever the element left behind is used again meanwhile.
    for (int32_t k = 0; k < 4; ++k) {
        // New elements are built and moved in the meantime. If the kept transform still drew on
        // storage that the destroyed element gave up, their small positions would show in it.
        Held<CImage> next(NewBox(0, 0, 10, 10));
        next->SetPosition(k, k);
        next->UpdateMatrix();
    }
    EXPECT_EQ(kept->GetMatrix()->tx, 50);
    EXPECT_EQ(kept->GetMatrix()->ty, 60);
    ReleaseReference(kept);
    // A matrix whose address was taken before the first build follows every build.
    Held<CImage> e(NewBox(0, 0, 10, 10));
    // Only the address taken here is used below, with no further call to GetMatrix, so each build
    // has to write through to this matrix.
    const CMatrix* m = transformOf(e.get())->GetMatrix();
    for (double x : {5.0, 6.0, 7.0}) {
        e->SetX(x);
        e->UpdateMatrix();
        EXPECT_EQ(m->tx, x);
    }
}

TEST(ElementGeometry, CollapseFollowsAChangeTwoLevelsDown) {
    EnsureTypeRegistry();
    // The root sees its content through the bounds kept for the element between; a change below that
    // element reaches the root whichever of the two is rebuilt first.
    Tree t;
    CImage* root = t.Root();
    root->SetScale(0.5, 0.5);
    CImage* mid = t.Add(root, NewBox(0, 0, 1, 1));
    CImage* leaf = t.Add(mid, NewBox(0, 0, 100, 100));
    t.Link();
    // Besides the leaf's scale the steps vary the rebuild order. At full size the leaf is drawn 50
    // wide through the root's scale of 0.5; at 0.001 what remains is the middle box of 1 by 1,
    // drawn 0.5 wide, and the root collapses.
    const struct {
        double leafScale;
        bool rootFirst;
        int collapsed;
    } steps[] = {{1, false, 0}, {0.001, false, 1}, {1, true, 0}, {0.001, true, 1}, {1, false, 0}};
    for (const auto& step : steps) {
        leaf->SetScale(step.leafScale, step.leafScale);
        const std::vector<CImage*> order =
            step.rootFirst ? std::vector<CImage*>{root, mid, leaf} : std::vector<CImage*>{leaf, mid, root};
        for (CImage* e : order)
            e->UpdateMatrix();
        EXPECT_EQ(root->collapsed, step.collapsed) << "leaf scale " << step.leafScale;
        // A second rebuild with nothing changed must keep the answer, not fall back to an older
        // one.
        root->UpdateMatrix();
        EXPECT_EQ(root->collapsed, step.collapsed) << "again, leaf scale " << step.leafScale;
    }
}

TEST(ElementGeometry, CollapseFollowsItemsTakenOutAndPutBack) {
    EnsureTypeRegistry();
    // The bounds kept across moves for an element without items stop answering once it has items
    // again, though nothing else changed (the item keeps its owner links).
    Tree t;
    CImage* root = t.Root();
    root->SetScale(0.5, 0.5);
    CImage* child = t.Add(root, NewBox(0, 0, 100, 100));
    t.Link();
    // The tree gives up its reference when the child is taken out; this one keeps the child alive
    // until it is put back.
    AddReference(child);
    const struct {
        bool withChild;
        int collapsed;
    } steps[] = {{true, 0}, {false, 1}, {true, 0}, {false, 1}};
    for (const auto& step : steps) {
        if (step.withChild && root->Count() == 0)
            root->AddUnit(child, -1, kItemParent);
        else if (!step.withChild && root->Count() > 0)
            root->RemovePos(0, false, nullptr);
        // The first move follows the change of items, the second follows a build that already saw
        // it, so both a fresh and a kept answer are checked.
        for (double x : {1.0, 2.0}) {
            root->SetX(x);
            root->UpdateMatrix();
            EXPECT_EQ(root->collapsed, step.collapsed) << "with child " << step.withChild << ", x " << x;
        }
    }
    ReleaseReference(child);
}

TEST(ElementGeometry, AMoveAndAnotherNumberChangedBuildTheWholeMatrix) {
    EnsureTypeRegistry();
    // After a build that stands, a move alone rebuilds the translation only. A number other than x
    // and y changed with it, by whatever way, must reach the matrix and the collapse test.
    const struct {
        // The first case changes x alone and covers the short rebuild of the translation. The rest
        // add one more number, set by accessor or by name, that the short path would miss.
        const char* what;
        std::function<void(CImage* e)> write;
    } cases[] = {
        {"x alone", [](CImage*) {}},
        {"y", [](CImage* e) { e->SetY(-7); }},
        {"scaleX", [](CImage* e) { e->SetScaleX(0.01); }},
        {"scaleY", [](CImage* e) { e->SetScaleY(4); }},
        {"rotation", [](CImage* e) { e->SetRotation(50); }},
        {"sheerX", [](CImage* e) { e->SetSheerX(0.3); }},
        {"centreY", [](CImage* e) { e->SetCenterY(7); }},
        {"scaleX by name, quietly", [](CImage* e) { e->SetProperty("scaleX", NewNumberUnit(0.01), kSetQuiet, nullptr); }},
        {"rotation by name", [](CImage* e) { e->SetProperty("rotation", NewNumberUnit(-20), 0, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Elements with and without items are both tried, because bounds kept across moves for an
        // element without items must not answer for one that has them.
        for (bool withItem : {false, true}) {
            SCOPED_TRACE(withItem ? "with an item" : "without items");
            Held<CImage> e(NewBox(0, 0, 20, 20));
            if (withItem) {
                e->AddUnit(NewBox(0, 0, 300, 300), -1, kItemParent);
                e->SetOwners(nullptr, nullptr, nullptr, nullptr);
            }
            // Each number written twice, so that later writes find it newer than its unit.
            for (int k = 0; k < 2; ++k) {
                e->SetPosition(10, 20);
                e->SetScale(2, 3);
                e->SetSheerX(0.1);
                e->SetRotation(30);
                e->SetCenter(1, 2);
            }
            // Two builds in a row leave the element settled; the move that follows is then the one
            // change seen so far when the case makes its own.
            e->UpdateMatrix();
            e->UpdateMatrix();
            e->SetX(11);
            c.write(e.get());
            e->UpdateMatrix();

            Held<CImage> fresh(NewBox(0, 0, 20, 20));
            if (withItem) {
                fresh->AddUnit(NewBox(0, 0, 300, 300), -1, kItemParent);
                fresh->SetOwners(nullptr, nullptr, nullptr, nullptr);
            }
            fresh->SetPosition(e->GetX(), e->GetY());
            fresh->SetScale(e->GetScaleX(), e->GetScaleY());
            fresh->SetSheerX(e->GetSheerX());
            fresh->SetRotation(e->GetRotation());
            fresh->SetCenter(e->GetCenterX(), e->GetCenterY());
            fresh->UpdateMatrix();
            double gx, gy, fx, fy;
            e->LocalToGlobal(gx, gy, 3, -4, true);
            fresh->LocalToGlobal(fx, fy, 3, -4, true);
            EXPECT_EQ(gx, fx);
            EXPECT_EQ(gy, fy);
            // The matrix alone is not enough: a changed scale can also turn the collapse flag, so
            // it is compared with that of the fresh element.
            EXPECT_EQ(e->collapsed, fresh->collapsed);
        }
    }
}

TEST(ElementGeometry, FloorAndCeilingInIntegerStepsMatchTheLibrary) {
    // The values crowd around both ends of the int32_t range, where a cast before the range check
    // would be undefined. For 2147483646.5 the floor is 2147483646 and the ceiling 2147483647; for
    // 2147483647.5 the ceiling is already out of range and stops at the maximum.
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1.5, -1.5, 2147483646.0, 2147483646.5,
                                  2147483647.0, 2147483647.5, 2147483648.0, -2147483647.0, -2147483647.5,
                                  -2147483648.0, -2147483648.5, -2147483649.0, 1e300, -1e300,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                                  3.4028235e38, -3.4028235e38};
    std::mt19937 rng(5);
    // The spread reaches past the int32_t range on both sides, so some random values saturate.
    // Those divided by 1000 stay well inside it and are narrowed to float first, as the corners of
    // a rectangle are.
    std::uniform_real_distribution<double> spread(-3e9, 3e9);
    for (int i = 0; i < 2000; ++i) {
        values.push_back(spread(rng));
        values.push_back(static_cast<float>(spread(rng) / 1000));
    }
    for (double v : values) {
        EXPECT_EQ(FloorToInt32(v), SaturateToInt32(std::floor(v))) << v;
        EXPECT_EQ(CeilToInt32(v), SaturateToInt32(std::ceil(v))) << v;
    }
}

// The content bounds as four numbers, for comparing.
std::vector<int32_t> Edges(const CRect& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(ElementBounds, AnElementStoredInASavedRecordCountsHoweverItWasStored) {
    EnsureTypeRegistry();
    // The child's box starts away from the origin, so bounds that were merely joined with an empty
    // rectangle at (0, 0) would not match.
    const std::vector<int32_t> none{0, 0, 0, 0}, childBox{100, 100, 120, 130};
    const struct {
        const char* way;
        const char* record;   // the record that ends up holding the element
        std::function<void(CImage* holder, CUnit* child)> store;
    } ways[] = {
        {"a write by name", "graphics",
         [](CImage* h, CUnit* c) { h->SetProperty("graphics", c, kSetOverrideReadOnly, nullptr); }},
        {"a write by index", "graphics",
         [](CImage* h, CUnit* c) { h->SetPropertyIndex(h->FindProperty("graphics"), c, kSetOverrideReadOnly, nullptr); }},
        {"a new record by name", "extra", [](CImage* h, CUnit* c) { h->SetPropertyUnit("extra", c, kPropSaved, nullptr); }},
        {"a declared new unit", "extra", [](CImage* h, CUnit* c) { h->DeclareNewUnit("extra", c, kPropSaved); }},
        {"a declared new value", "extra", [](CImage* h, CUnit* c) { h->DeclareNew("extra", c, kPropSaved, -1); }},
        {"declared rows", "extra",
         [](CImage* h, CUnit* c) {
             // One row given through the array form, marked to be stored as a new unit, must be
             // noticed like the single declarations above.
             CNewPropertyRow row{"extra", c, kPropSaved, CNewPropertyRow::kRowAsNewUnit};
             h->DeclareNewRows(&row, 1);
         }},
        // Past the first 64 records, at an index that leaves the same remainder as records holding
        // numbers.
        {"a record far down the table", "extra",
         [](CImage* h, CUnit* c) {
             // The element starts with 68 records, 3 and 65, so after 40 more the child lands at
             // index 108. The interned flag goes with the padding names, which are built in
             // temporary strings.
             for (int32_t i = 0; i < 40; ++i)
                 h->SetPropertyUnit(("pad" + std::to_string(i)).c_str(), NewNumberUnit(i), kPropSaved | kPropInterned,
                                    nullptr);
             h->SetPropertyUnit("extra", c, kPropSaved, nullptr);
         }},
    };
    for (const auto& w : ways) {
        Held<CImage> holder(new CImage(1));
        // Held here as well, because the record gives up its reference when something else is
        // stored and the same child is put back afterwards.
        Held<CImage> child(NewBox(100, 100, 120, 130));
        // A first walk has looked the records through and found no element.
        EXPECT_EQ(Edges(holder->GetContentBounds(0)), none) << w.way;
        w.store(holder.get(), child.get());
        EXPECT_EQ(Edges(holder->GetContentBounds(0)), childBox) << w.way;
        // Given something else, then the element again.
        const int32_t index = holder->FindProperty(w.record);
        ASSERT_GE(index, 0) << w.way;
        // The null unit overwrites the record in place, keeping its index, so the bounds must
        // follow the value stored and not the presence of the record.
        holder->SetPropertyIndex(index, GetNullUnit(), kSetOverrideReadOnly, nullptr);
        EXPECT_EQ(Edges(holder->GetContentBounds(0)), none) << w.way;
        holder->SetPropertyIndex(index, child.get(), kSetOverrideReadOnly, nullptr);
        EXPECT_EQ(Edges(holder->GetContentBounds(0)), childBox) << w.way;
        // The whole table taken away.
        holder->ClearProperties();
        // Without records there is nothing left to refer to the child, and the bounds must not
        // come from what the earlier walk had found.
        EXPECT_EQ(Edges(holder->GetContentBounds(0)), none) << w.way;
    }
}

TEST(ElementBounds, TheFrameSwitchIsReadAgainAfterEveryKindOfChange) {
    EnsureTypeRegistry();
    Held<CImage> holder(new CImage(1));
    holder->AddUnit(NewBox(0, 0, 10, 10), -1, kItemParent);
    holder->AddUnit(NewBox(50, 50, 60, 60), -1, kItemParent);
    // Index 1 is the second box. With frames_on set just that box counts, otherwise both are
    // joined into (0, 0)-(60, 60).
    holder->SetCurrentIndex(1);
    const std::vector<int32_t> both{0, 0, 60, 60}, current{50, 50, 60, 60};
    EXPECT_EQ(Edges(holder->GetContentBounds(0)), both);
    // A new unit, then changes in place of the element's own unit (one of them told to nobody).
    holder->SetProperty("frames_on", NewBooleanUnit(true), 0, nullptr);
    EXPECT_EQ(Edges(holder->GetContentBounds(0)), current);
    holder->SetProperty("frames_on", NewBooleanUnit(false), 0, nullptr);
    EXPECT_EQ(Edges(holder->GetContentBounds(0)), both);
    // Declaring a name that already exists changes its value, and the bounds must follow that path
    // as they follow SetProperty.
    holder->DeclareBoolean("frames_on", true, 0);
    EXPECT_EQ(Edges(holder->GetContentBounds(0)), current);
    holder->DeclareBoolean("frames_on", false, 0);
    EXPECT_EQ(Edges(holder->GetContentBounds(0)), both);
}

// A filter that draws five pixels around its source.
class WideFilter : public CBitmapFilter {
public:
    WideFilter() : CBitmapFilter(0) {}
    // Growth is equal on the four sides, so (0, 0)-(100, 50) becomes (-5, -5)-(105, 55); a side
    // left out or grown twice would show in the edges.
    void InflateBounds(CRect& rect) override {
        rect.left -= 5, rect.top -= 5, rect.right += 5, rect.bottom += 5;
    }
};

TEST(ElementBounds, FilterGrowthFollowsTheFiltersArrayChangedInPlace) {
    EnsureTypeRegistry();
    Held<CImage> a(NewBox(0, 0, 100, 50));
    Held<CImage> b(NewBox(0, 0, 10, 10));
    const std::vector<int32_t> plainA{0, 0, 100, 50}, grownA{-5, -5, 105, 55}, plainB{0, 0, 10, 10},
        grownB{-5, -5, 15, 15};
    CArray* filters = a->GetFilters();
    ASSERT_NE(filters, nullptr);
    // The two elements share one array; both have taken their bounds while it was empty.
    b->SetProperty("filters", filters, 0, nullptr);
    ASSERT_EQ(b->GetFilters(), filters);
    // Reading both bounds now makes each element keep a result for the empty array. The later
    // changes go through the array alone, without a call on either element.
    EXPECT_EQ(Edges(a->GetWindowBounds(0u)), plainA);
    EXPECT_EQ(Edges(b->GetWindowBounds(0u)), plainB);
    filters->AddUnit(new WideFilter, -1, 0);
    EXPECT_EQ(Edges(a->GetWindowBounds(0u)), grownA);
    // Flag 0x40 asks for the bounds without filters, so it must give the plain box even while the
    // filter is in place.
    EXPECT_EQ(Edges(a->GetWindowBounds(0x40u)), plainA);
    filters->RemovePos(0, false, nullptr);
    EXPECT_EQ(Edges(a->GetWindowBounds(0u)), plainA);
    // Insertion, removal, clearing and appending are separate ways to change the array, and after
    // each one an element must see the growth appear or vanish.
    filters->InsertUnit(0, new WideFilter, -1);
    EXPECT_EQ(Edges(b->GetWindowBounds(0u)), grownB);
    EXPECT_EQ(Edges(a->GetWindowBounds(0u)), grownA);
    filters->ClearArray(0);
    EXPECT_EQ(Edges(b->GetWindowBounds(0u)), plainB);
    // Another array put in its place.
    CArray* other = new CArray(true);
    other->AddUnit(new WideFilter, -1, 0);
    // Only a takes the new array. b still holds the old one, cleared above, so its bounds stay
    // plain.
    a->SetProperty("filters", other, 0, nullptr);
    EXPECT_EQ(Edges(a->GetWindowBounds(0u)), grownA);
    EXPECT_EQ(Edges(b->GetWindowBounds(0u)), plainB);
}

}  // namespace
