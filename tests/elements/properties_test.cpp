// Element properties by name: the computed names, refreshes around member writes, and the upgrade
// of elements read from older files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "element_test_support.h"
#include "core/object_file.h"
#include "core/pool_alloc.h"
#include "object/document_file.h"
#include "object/undo.h"
#include "elements/display_classes.h"
#include "object/model_setup.h"
#include "object/property_flags.h"
#include "script/action_script.h"
#include "values/collection_unit.h"
#include "values/value_interpolation.h"
#include "values/matrix_value.h"
#include "values/runtime/transform.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

// A canvas owner that records the areas invalidated on it.
class RecordingCanvas : public CImage {
public:
    RecordingCanvas() : CImage(1) {}
    bool HasSurface() const override { return true; }
    void InvalidateRect(const CRect& rect, bool) override { areas.push_back(rect); }
    std::vector<CRect> areas;
};

// An element with content of its own (a fixed box) that stays with flag 4, which leaves out children.
class OwnContentBox : public CImage {
public:
    OwnContentBox() : CImage(1) {}
    CRect GetLocalBounds(uint32_t) override { return CRect{0, 0, 10, 10}; }
};

double ReadNumber(CObject* o, const char* name) {
    CUnit* v = o->GetProperty(name, nullptr);
    AddReference(v);
    double n = v->AsNumber(nullptr);
    ReleaseReference(v);
    return n;
}

void Write(CObject* o, const char* name, double value, uint32_t flags = 0) {
    CUnit* v = NewNumberUnit(value);
    AddReference(v);
    o->SetProperty(name, v, flags, nullptr);
    ReleaseReference(v);
}

CActionScript* NewScript(const char* text) {
    CActionScript* s = new CActionScript(1);
    s->SetText(text);
    return s;
}

int32_t CountFeatures(CImage* e, int32_t typeId) {
    int32_t n = 0;
    CArray* features = e->GetFeatures();
    for (int32_t i = 0; features != nullptr && i < features->Count(); ++i)
        if (features->ItemAt(i)->GetTypeId() == typeId)
            ++n;
    return n;
}

CObject* FeatureWithEvent(CImage* e, const char* event) {
    CArray* features = e->GetFeatures();
    for (int32_t i = 0; features != nullptr && i < features->Count(); ++i) {
        CObject* f = static_cast<CObject*>(features->ItemAt(i));
        if (f->HasProperty("event") && std::strcmp(f->GetTextProperty("event"), event) == 0)
            return f;
    }
    return nullptr;
}

}  // namespace

TEST(ElementProperties, ComputedNamesReadAndWrite) {
    EnsureTypeRegistry();
    Held<CImage> e(new BoxElement(0, 0, 100, 40));
    struct Case {
        const char* name;
        int32_t property;
        double stored, read;   // stored value, what the name reads
        double written, after; // written by name, stored after
    };
    const Case cases[] = {
        {"_xscale", kImageScaleX, 0.5, 50, 200, 2},
        {"_yscale", kImageScaleY, 1.5, 150, 25, 0.25},
        {"_xsheer", kImageSheerX, 0.1, 10, 30, 0.3},
        {"_ysheer", kImageSheerY, -0.2, -20, 5, 0.05},
        {"_x", kImageX, 12, 12, -7, -7},
        {"_y", kImageY, 3, 3, 9, 9},
        {"_rotation", kImageRotation, 45, 45, 90, 90},
        {"_alpha", kImageAlpha, 2, 100, 150, 1},
        {"_alpha", kImageAlpha, 0.5, 50, -20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e->AssignNumberAt(c.property, c.stored);
        EXPECT_DOUBLE_EQ(ReadNumber(e.get(), c.name), c.read);
        Write(e.get(), c.name, c.written);
        EXPECT_DOUBLE_EQ(e->NumberAt(c.property), c.after);
    }
    e->SetScale(1, 1);
    e->SetRotation(0);
    e->SetSheerX(0);
    e->SetSheerY(0);
    EXPECT_EQ(ReadNumber(e.get(), "width"), 100);
    EXPECT_EQ(ReadNumber(e.get(), "_height"), 40);
    Write(e.get(), "width", 300);
    EXPECT_DOUBLE_EQ(e->GetScaleX(), 3);
    Write(e.get(), "_width", 150);   // only "width" resizes; "_width" is an ordinary name then
    EXPECT_DOUBLE_EQ(e->GetScaleX(), 3);
    e->mouseX = 17;
    e->mouseY = -4;
    EXPECT_EQ(ReadNumber(e.get(), "mouseX"), 17);
    EXPECT_EQ(ReadNumber(e.get(), "mouseY"), -4);
}

TEST(ElementProperties, CurrentFrameComesFromTheBuildArray) {
    EnsureTypeRegistry();
    Held<CSprite> sprite(new CSprite(1));
    EXPECT_TRUE(sprite->GetBuildArray()->IsNullOrUndefined());
    EXPECT_EQ(ReadNumber(sprite.get(), "_currentframe"), 0);
    CUnit* build = sprite->GetBuildArray();
    ASSERT_TRUE(build->IsArray());
    EXPECT_STREQ(build->GetName(), "Build");
    CArray* frames = static_cast<CArray*>(build);
    for (int32_t i = 0; i < 3; ++i)
        frames->AddUnit(new CArray(true), -1, kItemParent);
    frames->SetCurrentIndex(5);
    EXPECT_EQ(ReadNumber(sprite.get(), "_currentframe"), 3);
    EXPECT_EQ(frames->currentIndex, 2);
    EXPECT_EQ(ReadNumber(sprite.get(), "current_frame"), 3);
}

TEST(ElementProperties, MemberWritesOfGeometryRefreshOldAndNewArea) {
    EnsureTypeRegistry();
    Held<RecordingCanvas> canvas(new RecordingCanvas());
    CImage* box = new OwnContentBox();
    canvas->AddUnit(box, -1, kItemParent);
    box->UpdateOwnerLinks();
    ASSERT_EQ(box->canvasOwner, canvas.get());

    Write(box, "x", 50);   // a plain write: no refresh of this operation's own
    EXPECT_TRUE(canvas->areas.empty());
    EXPECT_EQ(box->GetX(), 50);

    Write(box, "x", 100, kSetKeyedMember);
    ASSERT_EQ(canvas->areas.size(), 2u);
    EXPECT_EQ(canvas->areas[0].left, 50);
    EXPECT_EQ(canvas->areas[1].left, 100);
    EXPECT_EQ(canvas->areas[1].right, 110);

    // Another declared property by member write: no refresh.
    canvas->areas.clear();
    Write(box, "velocity_x", 3, kSetKeyedMember);
    EXPECT_TRUE(canvas->areas.empty());
    EXPECT_EQ(box->GetVelocityX(), 3);
    // A new number by keyed member access refreshes too when the element keeps the number as its own.
    box->SetY(5);
    box->UpdateMatrix();
    canvas->areas.clear();
    box->SetProperty("y", NewNumberUnit(30), kSetKeyedMember, nullptr);
    ASSERT_EQ(canvas->areas.size(), 2u);
    EXPECT_EQ(canvas->areas[0].top, 5);
    EXPECT_EQ(canvas->areas[1].top, 30);
    EXPECT_EQ(box->GetY(), 30);
    // The ActionScript 2 names always refresh.
    canvas->areas.clear();
    Write(box, "_y", 20);
    EXPECT_EQ(canvas->areas.size(), 2u);
}

TEST(ElementProperties, KeptValuesFollowEveryWayAValueChanges) {
    EnsureTypeRegistry();
    Held<CImage> parent(NewBox(0, 0, 10, 10));
    CImage* a = NewBox(0, 0, 10, 10);
    CImage* b = NewBox(0, 0, 10, 10);
    parent->AddUnit(a, -1, kItemParent);
    parent->AddUnit(b, -1, kItemParent);
    parent->SetOwners(nullptr, nullptr, nullptr, nullptr);
    b->SetX(5);
    b->UpdateMatrix();
    const int32_t ix = a->PropertyIndexOf(kImageX);
    ASSERT_GE(ix, 0);
    CUnit* held = NewNumberUnit(12);
    AddReference(held);
    struct Case {
        const char* what;
        std::function<void()> change;
        double x;
    };
    const Case cases[] = {
        {"the shared default made the element's own", [&] { a->DeclareNumber("x", 10, 0); }, 10},
        {"a new number by name", [&] { a->SetProperty("x", NewNumberUnit(11), 0, nullptr); }, 11},
        {"a number held elsewhere by name", [&] { a->SetProperty("x", held, 0, nullptr); }, 12},
        {"a new unit put in quietly", [&] { a->SetPropertyIndex(ix, NewNumberUnit(13), kSetQuiet, nullptr); }, 13},
        {"a text converted into the typed number", [&] { a->SetProperty("x", NewStringUnit("14"), 0, nullptr); }, 14},
        {"the unit's own assignment", [&] { a->PropertyValue(ix)->AssignNumber(16, nullptr); }, 16},
        {"a conversion into the unit", [&] { a->PropertyValue(ix)->AssignText("17", nullptr); }, 17},
        {"a curve through key values",
         [&] {
             CCollectionUnit* keys = NewCollectionUnit();
             AddReference(keys);
             for (int k = 0; k < 3; ++k)
                 keys->Push(NewNumberUnit(18));
             const int32_t knots[] = {0, 0, 0, 1, 1, 1};
             EXPECT_TRUE(InterpolateValueCurve(a->PropertyValue(ix), keys, knots, 0));
             ReleaseReference(keys);
         },
         18},
        {"a new number by name, quietly", [&] { a->SetProperty("x", NewNumberUnit(19), kSetQuiet, nullptr); }, 19},
        {"the accessor", [&] { a->SetX(15); }, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything the element keeps of its values is current before the change.
        a->UpdateMatrix();
        double gx, gy;
        a->LocalToGlobal(gx, gy, 0, 0, true);
        c.change();
        EXPECT_EQ(a->GetX(), c.x);
        EXPECT_EQ(ReadNumber(a, "x"), c.x);
        a->UpdateMatrix();
        a->LocalToGlobal(gx, gy, 0, 0, true);
        EXPECT_EQ(gx, c.x);
        EXPECT_EQ(b->GetX(), 5);
        b->LocalToGlobal(gx, gy, 0, 0, true);
        EXPECT_EQ(gx, 5);
    }
    EXPECT_EQ(static_cast<CNumberUnit*>(held)->value, 12);
    ReleaseReference(held);

    // The angle follows the same ways.
    const int32_t ir = a->PropertyIndexOf(kImageRotation);
    ASSERT_GE(ir, 0);
    const Case turns[] = {
        {"the angle by accessor", [&] { a->SetRotation(90); }, 90},
        {"the angle by name", [&] { a->SetProperty("rotation", NewNumberUnit(180), 0, nullptr); }, 180},
        {"the angle's unit assigned", [&] { a->PropertyValue(ir)->AssignNumber(270, nullptr); }, 270},
        {"the angle by name, quietly", [&] { a->SetProperty("rotation", NewNumberUnit(45), kSetQuiet, nullptr); }, 45},
    };
    for (const Case& c : turns) {
        SCOPED_TRACE(c.what);
        a->UpdateMatrix();
        double gx, gy;
        a->LocalToGlobal(gx, gy, 1, 0, true);
        c.change();
        EXPECT_EQ(a->GetRotation(), c.x);
        EXPECT_EQ(ReadNumber(a, "rotation"), c.x);
        a->UpdateMatrix();
        a->LocalToGlobal(gx, gy, 1, 0, true);
        const double theta = c.x * 3.14159265359 / 180;
        EXPECT_NEAR(gx, a->GetX() + std::cos(theta), 1e-12);
        EXPECT_NEAR(gy, a->GetY() + std::sin(theta), 1e-12);
    }
    a->SetRotation(0);

    // A unit somebody else holds too is never changed in place by a write by name.
    CUnit* read = a->GetProperty("x", nullptr);
    AddReference(read);
    a->SetProperty("x", NewNumberUnit(17), 0, nullptr);
    EXPECT_EQ(read->AsNumber(nullptr), 15);
    EXPECT_EQ(a->GetX(), 17);
    EXPECT_EQ(a->GetMatrix()->tx, 17);
    ReleaseReference(read);
}

TEST(ElementProperties, AWalkThroughTheParentsSeesEveryWriteWithoutARebuild) {
    EnsureTypeRegistry();
    Held<CImage> parent(NewBox(0, 0, 10, 10));
    CImage* a = NewBox(0, 0, 10, 10);
    parent->AddUnit(a, -1, kItemParent);
    parent->SetOwners(nullptr, nullptr, nullptr, nullptr);
    struct Case {
        const char* what;
        std::function<void()> change;
        double x, rotation;
    };
    const Case cases[] = {
        {"x by name, quietly", [&] { a->SetProperty("x", NewNumberUnit(19), kSetQuiet, nullptr); }, 19, 0},
        {"x by name", [&] { a->SetProperty("x", NewNumberUnit(21), 0, nullptr); }, 21, 0},
        {"x by accessor", [&] { a->SetX(23); }, 23, 0},
        {"the angle by name, quietly", [&] { a->SetProperty("rotation", NewNumberUnit(90), kSetQuiet, nullptr); }, 23, 90},
        {"x by name, quietly, turned", [&] { a->SetProperty("x", NewNumberUnit(7), kSetQuiet, nullptr); }, 7, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The matrix is built and walked before the change; nothing builds it between the change and
        // the walk after it.
        a->UpdateMatrix();
        double gx, gy;
        a->LocalToGlobal(gx, gy, 1, 0, true);
        c.change();
        a->LocalToGlobal(gx, gy, 1, 0, true);
        const double theta = c.rotation * 3.14159265359 / 180;
        EXPECT_NEAR(gx, c.x + std::cos(theta), 1e-12);
        EXPECT_NEAR(gy, std::sin(theta), 1e-12);
    }
}

// What an element keeps of its geometry (the numbers, their units and the matrix a build writes)
// follows each of the things it is taken from, with nothing read between the change and the reads
// below: the records of the slots, the numbers in their units, the transform in its record and the
// matrix in the transform. Records appended or replaced elsewhere in the table, and objects made
// meanwhile, leave it standing.
TEST(ElementProperties, KeptGeometryFollowsEachThingItIsTakenFrom) {
    EnsureTypeRegistry();
    struct Case {
        const char* what;
        std::function<void(CImage*)> change;
        double x;
    };
    auto index = [](CImage* e, int32_t slot) { return e->PropertyIndexOf(slot); };
    const Case cases[] = {
        {"a record appended after the declared ones", [](CImage* e) { Write(e, "label", 3); }, 5},
        {"another declared record replaced",
         [&](CImage* e) { e->SetPropertyIndex(index(e, kImageAlpha), NewNumberUnit(0.5), kSetQuiet, nullptr); }, 5},
        {"objects made and held elsewhere",
         [](CImage*) {
             Held<CImage> other(NewBox(0, 0, 1, 1));
             Held<CImage> holder(NewBox(0, 0, 1, 1));
             holder->AddUnit(other.get(), -1, kItemParent);
         },
         5},
        {"the record replaced", [&](CImage* e) { e->SetPropertyIndex(index(e, kImageX), NewNumberUnit(8), kSetQuiet, nullptr); }, 8},
        {"the unit written in place", [&](CImage* e) { e->PropertyValue(index(e, kImageX))->AssignNumber(9, nullptr); }, 9},
        {"the transform replaced",
         [&](CImage* e) { e->SetPropertyIndex(index(e, kImageTransform), NewTransformUnit(), kSetQuiet, nullptr); }, 5},
        {"a matrix put into the transform",
         [&](CImage* e) {
             static_cast<CTransformUnit*>(e->PropertyValue(index(e, kImageTransform)))->SetMatrix(NewMatrixUnit());
         },
         5},
        {"the table cleared and declared again",
         [&](CImage* e) {
             e->ClearProperties();
             e->DeclareProperties();
             e->SetPropertyIndex(index(e, kImageX), NewNumberUnit(4), kSetQuiet, nullptr);
             e->SetPropertyIndex(index(e, kImageY), NewNumberUnit(2), kSetQuiet, nullptr);
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held<CImage> e(NewBox(0, 0, 10, 10));
        e->SetPropertyIndex(index(e.get(), kImageX), NewNumberUnit(5), kSetQuiet, nullptr);
        e->SetPropertyIndex(index(e.get(), kImageY), NewNumberUnit(2), kSetQuiet, nullptr);
        // Everything is kept and built before the change.
        e->UpdateMatrix();
        ASSERT_EQ(e->GetX(), 5);
        c.change(e.get());
        EXPECT_EQ(e->GetX(), c.x);
        EXPECT_EQ(e->GetY(), 2);
        e->UpdateMatrix();
        const CMatrix* m = static_cast<CTransformUnit*>(e->PropertyValue(index(e.get(), kImageTransform)))->HolderMatrix();
        EXPECT_EQ(m->tx, c.x);
        EXPECT_EQ(m->ty, 2);
        double gx, gy;
        e->LocalToGlobal(gx, gy, 1, 1, true);
        EXPECT_EQ(gx, c.x + 1);
        // A write through the kept unit reaches the record, the matrix and the walk.
        e->SetX(c.x + 10);
        e->UpdateMatrix();
        EXPECT_EQ(ReadNumber(e.get(), "x"), c.x + 10);
        EXPECT_EQ(e->GetMatrix()->tx, c.x + 10);
        e->LocalToGlobal(gx, gy, 1, 1, true);
        EXPECT_EQ(gx, c.x + 11);
    }
}

// Geometry records given new units one after another, with nothing read between the writes: each
// write leaves what is kept of the other records standing, and a new unit changed in place by another
// writer still reaches the element.
TEST(ElementProperties, GeometryRecordsReplacedInTurnAllReachTheMatrix) {
    EnsureTypeRegistry();
    Held<CImage> e(NewBox(0, 0, 10, 10));
    e->UpdateMatrix();
    EXPECT_EQ(e->GetX(), 0);
    struct Step {
        int32_t slot;
        double value;
    };
    const Step steps[] = {{kImageX, 3}, {kImageY, 4}, {kImageScaleX, 2}, {kImageRotation, 90}, {kImageX, 6}};
    for (const Step& s : steps) {
        const int32_t i = e->PropertyIndexOf(s.slot);
        ASSERT_GE(i, 0);
        e->SetPropertyIndex(i, NewNumberUnit(s.value), kSetQuiet, nullptr);
    }
    e->PropertyValue(e->PropertyIndexOf(kImageY))->AssignNumber(5, nullptr);
    EXPECT_EQ(e->GetX(), 6);
    EXPECT_EQ(e->GetY(), 5);
    EXPECT_EQ(e->GetScaleX(), 2);
    EXPECT_EQ(e->GetRotation(), 90);
    e->UpdateMatrix();
    const CMatrix* m = e->GetMatrix();
    EXPECT_EQ(m->tx, 6);
    EXPECT_EQ(m->ty, 5);
    EXPECT_NEAR(m->a, 0, 1e-9);
    EXPECT_NEAR(m->c, 2, 1e-9);
    double gx, gy;
    e->LocalToGlobal(gx, gy, 1, 0, true);
    EXPECT_NEAR(gx, 6, 1e-9);
    EXPECT_NEAR(gy, 7, 1e-9);
}

// An element's own number (a unit it made at its first accessor write) is kept as a number, and its
// unit written only when somebody reads the record: every reader sees the last value, and the saved
// bytes are those of an element given the value by name.
TEST(ElementProperties, ValuesWrittenByAccessorReachEveryReaderOfTheRecord) {
    EnsureTypeRegistry();
    auto saved = [](CObject* o) {
        CObjectFile file;
        if (!BuildObjectFile(file, o, "kept.vmo", false))
            return std::string();
        int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
        return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
    };
    struct Case {
        const char* what;
        // Reads x after the accessor wrote 7 (and may write more); the value it must see.
        std::function<double(CImage*, int32_t)> read;
        double seen, x;   // what the reader sees, the element's x afterwards
    };
    const Case cases[] = {
        {"the record's unit", [](CImage* e, int32_t ix) { return e->PropertyValue(ix)->AsNumber(nullptr); }, 7, 7},
        {"by name", [](CImage* e, int32_t) { return ReadNumber(e, "x"); }, 7, 7},
        {"a typed read", [](CImage* e, int32_t) { return e->GetNumberProperty("x"); }, 7, 7},
        {"enumeration of the records", [](CImage* e, int32_t ix) { return e->CObject::EnumValue(ix, nullptr)->AsNumber(nullptr); }, 7, 7},
        {"a clone",
         [](CImage* e, int32_t ix) {
             Held<CImage> copy(AsImage(e->Clone(kCloneFull)));
             EXPECT_EQ(copy->PropertyValue(ix)->AsNumber(nullptr), 7);
             return copy->GetX();
         },
         7, 7},
        {"undo",
         [](CImage* e, int32_t) {
             e->SaveUndo(kUndoAll);
             e->SetX(9);
             e->Undo();
             TrimUndoHistory(0);
             return e->GetX();
         },
         7, 7},
        {"a raw pointer across another accessor write",
         [](CImage* e, int32_t ix) {
             CUnit* u = e->PropertyValue(ix);
             e->SetX(11);
             return u->AsNumber(nullptr);
         },
         11, 11},
        {"a held unit across another accessor write",
         [](CImage* e, int32_t ix) {
             CUnit* u = e->GetProperty("x", nullptr);
             AddReference(u);
             e->SetX(12);
             e->SetX(13);
             double seen = u->AsNumber(nullptr);
             EXPECT_NE(e->PropertyValue(ix), u);
             ReleaseReference(u);
             return seen;
         },
         7, 13},
        {"a write in place through the unit",
         [](CImage* e, int32_t ix) {
             e->PropertyValue(ix)->AssignNumber(14, nullptr);
             return e->GetX();
         },
         14, 14},
        {"a write by name, then the unit",
         [](CImage* e, int32_t ix) {
             e->SetProperty("x", NewNumberUnit(15), 0, nullptr);
             return e->PropertyValue(ix)->AsNumber(nullptr);
         },
         15, 15},
        {"a text converted into the unit, quietly",
         [](CImage* e, int32_t) {
             e->SetProperty("x", NewStringUnit("16"), kSetQuiet, nullptr);
             return e->GetX();
         },
         16, 16},
        // Reads and writes by name leave the number kept: each reader still sees the last value.
        {"by name, then an accessor write, then the unit",
         [](CImage* e, int32_t ix) {
             EXPECT_EQ(ReadNumber(e, "x"), 7);
             e->SetX(17);
             EXPECT_EQ(ReadNumber(e, "x"), 17);
             return e->PropertyValue(ix)->AsNumber(nullptr);
         },
         17, 17},
        {"a unit read by name held across a write by name",
         [](CImage* e, int32_t) {
             CUnit* u = e->GetProperty("x", nullptr);
             AddReference(u);
             e->SetProperty("x", NewNumberUnit(18), 0, nullptr);
             double seen = u->AsNumber(nullptr);
             ReleaseReference(u);
             return seen;
         },
         7, 18},
        // Names passed in the caller's own buffers are the same names.
        {"by a name in a buffer of the caller's",
         [](CImage* e, int32_t) {
             std::string name = "x";
             return ReadNumber(e, name.c_str());
         },
         7, 7},
        {"a unit read by a name in a buffer held across a write by a name in a buffer",
         [](CImage* e, int32_t) {
             std::string name = "x";
             CUnit* u = e->GetProperty(name.c_str(), nullptr);
             AddReference(u);
             e->SetProperty(std::string("x").c_str(), NewNumberUnit(27), 0, nullptr);
             double seen = u->AsNumber(nullptr);
             ReleaseReference(u);
             return seen;
         },
         7, 27},
        {"one buffer naming y, then x",
         [](CImage* e, int32_t) {
             char name[] = "y";
             e->SetProperty(name, NewNumberUnit(-2), 0, nullptr);
             name[0] = 'x';
             EXPECT_EQ(ReadNumber(e, "y"), -2);
             return ReadNumber(e, name);
         },
         7, 7},
        // The matrix of a write by name, however it is reached.
        {"the matrix after a write by name",
         [](CImage* e, int32_t) {
             e->SetProperty("x", NewNumberUnit(19), 0, nullptr);
             return e->GetMatrix()->tx;
         },
         19, 19},
        {"the transform read by name after a write by name",
         [](CImage* e, int32_t) {
             e->SetProperty("x", NewNumberUnit(20), 0, nullptr);
             CUnit* t = e->GetProperty("transform", nullptr);
             return static_cast<CTransformUnit*>(t)->GetMatrix()->tx;
         },
         20, 20},
        {"the transform's record after a write by name",
         [](CImage* e, int32_t) {
             e->SetProperty("x", NewNumberUnit(21), 0, nullptr);
             CUnit* t = e->PropertyValue(e->PropertyIndexOf(kImageTransform));
             return static_cast<CTransformUnit*>(t)->GetMatrix()->tx;
         },
         21, 21},
        {"a point mapped after a write by name",
         [](CImage* e, int32_t) {
             e->SetProperty("x", NewNumberUnit(22), 0, nullptr);
             double gx, gy;
             e->LocalToGlobal(gx, gy, 0, 0, true);
             return gx;
         },
         22, 22},
        {"points mapped after each of two writes by name",
         [](CImage* e, int32_t) {
             double gx, gy;
             e->SetProperty("x", NewNumberUnit(28), 0, nullptr);
             e->LocalToGlobal(gx, gy, 0, 0, true);
             EXPECT_EQ(gx, 28);
             e->SetProperty("x", NewNumberUnit(29), 0, nullptr);
             e->LocalToGlobal(gx, gy, 0, 0, true);
             return gx;
         },
         29, 29},
        // A later accessor or quiet write leaves the matrix as the write by name built it, for the
        // next UpdateMatrix.
        {"the matrix after a write by name and an accessor write",
         [](CImage* e, int32_t) {
             e->SetProperty("x", NewNumberUnit(23), 0, nullptr);
             e->SetX(24);
             return e->GetMatrix()->tx;
         },
         23, 24},
        {"the matrix after a write by name and a quiet one",
         [](CImage* e, int32_t) {
             e->SetProperty("x", NewNumberUnit(25), 0, nullptr);
             e->SetProperty("x", NewNumberUnit(26), kSetQuiet, nullptr);
             return e->GetMatrix()->tx;
         },
         25, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held<CImage> e(NewBox(0, 0, 10, 10));
        const int32_t ix = e->PropertyIndexOf(kImageX);
        ASSERT_GE(ix, 0);
        e->SetX(3);   // the element's own unit from now on
        e->UpdateMatrix();   // built once: a write by name may leave the next build to a later reader
        e->SetX(7);
        EXPECT_EQ(c.read(e.get(), ix), c.seen);
        EXPECT_EQ(e->GetX(), c.x);
        EXPECT_EQ(e->PropertyValue(ix)->AsNumber(nullptr), c.x);
        e->UpdateMatrix();
        EXPECT_EQ(e->GetMatrix()->tx, c.x);
        // Written again by accessor after the record was read: still followed everywhere.
        e->SetX(c.x + 1);
        EXPECT_EQ(ReadNumber(e.get(), "x"), c.x + 1);
    }

    // The saved bytes of accessor writes (angle and position) equal those of the same values by name.
    Held<CImage> byAccessor(NewBox(0, 0, 10, 10));
    Held<CImage> byName(NewBox(0, 0, 10, 10));
    byAccessor->SetPosition(1, 2);
    byAccessor->SetRotation(3);
    byAccessor->SetPosition(-4.5, 6);
    byAccessor->SetRotation(30);
    Write(byName.get(), "x", -4.5);
    Write(byName.get(), "y", 6);
    Write(byName.get(), "rotation", 30);
    const std::string expected = saved(byName.get());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(saved(byAccessor.get()), expected);
    // New numbers by name, which the element keeps from the first one on (the records held the
    // shared defaults), read by name between.
    Held<CImage> byNewNumbers(NewBox(0, 0, 10, 10));
    for (double step : {1.0, -5.5}) {
        byNewNumbers->SetProperty("x", NewNumberUnit(step), 0, nullptr);
        byNewNumbers->SetProperty("rotation", NewNumberUnit(step * 10), 0, nullptr);
        EXPECT_EQ(ReadNumber(byNewNumbers.get(), "x"), step);
    }
    byNewNumbers->SetProperty("x", NewNumberUnit(-4.5), 0, nullptr);
    byNewNumbers->SetProperty("y", NewNumberUnit(6), 0, nullptr);
    byNewNumbers->SetProperty("rotation", NewNumberUnit(30), 0, nullptr);
    EXPECT_EQ(ReadNumber(byNewNumbers.get(), "rotation"), 30);
    EXPECT_EQ(saved(byNewNumbers.get()), expected);
    // Saved again after more accessor writes back to the same values.
    byAccessor->SetX(100);
    byAccessor->SetX(-4.5);
    EXPECT_EQ(saved(byAccessor.get()), expected);
}

// x, y and rotation stepped together by accessor, as a physics step moves an element, with other
// readers and writers between the steps, end where the same steps by name end: a point mapped through
// the element, the place a hit test finds it at (its bounds were kept before the last steps, and each
// step's changes were counted by another reader), the values by name and in the records, the matrix.
TEST(ElementProperties, StepsOfXYAndRotationByAccessorEndWhereStepsByNameEnd) {
    EnsureTypeRegistry();
    struct Case {
        const char* what;
        std::function<void(CImage*)> between;   // done to both elements after the third step
    };
    const Case cases[] = {
        {"nothing", [](CImage*) {}},
        {"the record of y read", [](CImage* e) { e->PropertyValue(e->PropertyIndexOf(kImageY))->AsNumber(nullptr); }},
        {"y read by name", [](CImage* e) { ReadNumber(e, "y"); }},
        {"the matrix built", [](CImage* e) { e->UpdateMatrix(); }},
        {"rotation written by name", [](CImage* e) { Write(e, "rotation", 45); }},
        {"x written by name, quietly", [](CImage* e) { Write(e, "x", -40, kSetQuiet); }},
        {"the scale written by accessor", [](CImage* e) { e->SetScale(2, 0.5); }},
        {"y's unit held by a reader", [](CImage* e) {
             CUnit* y = e->PropertyValue(e->PropertyIndexOf(kImageY));
             AddReference(y);
             e->SetY(e->GetY() + 1);
             ReleaseReference(y);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree byAccessor, byName;
        CImage* e = byAccessor.Add(byAccessor.Root(), NewBox(0, 0, 10, 10));
        CImage* n = byName.Add(byName.Root(), NewBox(0, 0, 10, 10));
        byAccessor.Link();
        byName.Link();
        // One element's steps after the other's: a write by name counts as a change of any element.
        auto steps = [&c](Tree& tree, CImage* x, bool byName) {
            for (int32_t k = 0; k < 5; ++k) {
                if (byName) {
                    Write(x, "x", ReadNumber(x, "x") + 25);
                    Write(x, "y", ReadNumber(x, "y") - 15);
                    Write(x, "rotation", ReadNumber(x, "rotation") + 90);
                } else {
                    x->SetX(x->GetX() + 25);
                    x->SetY(x->GetY() - 15);
                    x->SetRotation(x->GetRotation() + 90);
                }
                if (k == 1)
                    tree.Root()->FindElementAt(0, 0);   // the bounds are kept from here on
                if (k == 2)
                    c.between(x);
                // Another reader counts the changes so far.
                (void)ElementGeometryEpoch();
            }
        };
        steps(byName, n, true);
        double gx, gy;
        n->LocalToGlobal(gx, gy, 5, 5, true);
        EXPECT_EQ(byName.Root()->FindElementAt(gx, gy), n);
        steps(byAccessor, e, false);
        double ex, ey;
        e->LocalToGlobal(ex, ey, 5, 5, true);
        EXPECT_EQ(ex, gx);
        EXPECT_EQ(ey, gy);
        EXPECT_EQ(byAccessor.Root()->FindElementAt(gx, gy), e);
        for (int32_t slot : {kImageX, kImageY, kImageRotation}) {
            const char* name = ImagePropertyName(slot);
            EXPECT_EQ(ReadNumber(e, name), ReadNumber(n, name)) << name;
            EXPECT_EQ(e->PropertyValue(e->PropertyIndexOf(slot))->AsNumber(nullptr),
                      n->PropertyValue(n->PropertyIndexOf(slot))->AsNumber(nullptr)) << name;
        }
        e->UpdateMatrix();
        n->UpdateMatrix();
        const CMatrix* me = e->GetMatrix();
        const CMatrix* mn = n->GetMatrix();
        EXPECT_EQ(me->a, mn->a);
        EXPECT_EQ(me->b, mn->b);
        EXPECT_EQ(me->c, mn->c);
        EXPECT_EQ(me->d, mn->d);
        EXPECT_EQ(me->tx, mn->tx);
        EXPECT_EQ(me->ty, mn->ty);
    }
}

// A number an element keeps is read by name as a unit made for the reader, except not-a-number:
// two reads of it are still one unit, which equals itself.
TEST(ElementProperties, NotANumberReadByNameTwiceIsOneUnit) {
    EnsureTypeRegistry();
    // The name as a literal and in a buffer of the caller's.
    const std::string copy = "x";
    for (const char* name : {"x", copy.c_str()}) {
        SCOPED_TRACE(name == copy.c_str() ? "buffer" : "literal");
        Held<CImage> e(NewBox(0, 0, 10, 10));
        e->SetX(3);
        e->SetX(std::nan(""));
        CUnit* first = e->GetProperty(name, nullptr);
        AddReference(first);
        CUnit* second = e->GetProperty(name, nullptr);
        EXPECT_EQ(first, second);
        EXPECT_TRUE(UnitsStrictlyEqual(first, second));
        ReleaseReference(first);
        e->SetX(4);
        first = e->GetProperty(name, nullptr);
        AddReference(first);
        second = e->GetProperty(name, nullptr);
        AddReference(second);
        EXPECT_TRUE(UnitsStrictlyEqual(first, second));
        ReleaseReference(first);
        ReleaseReference(second);
    }
}

// Readers that take a kept number by name and let it go give the unit made for them back: sorting
// by x, copying x and exploring it again and again makes no new blocks.
TEST(ElementProperties, NumbersReadByNameAndLetGoAreGivenBack) {
    EnsureTypeRegistry();
    Held<CArray> list(new CArray(true));
    Held<CImage> target(NewBox(0, 0, 10, 10));
    for (int i = 0; i < 3; ++i) {
        CImage* e = NewBox(0, 0, 10, 10);
        e->SetX(30 - 10 * i);
        list->AddUnit(e, -1, 0);
    }
    auto pass = [&] {
        list->SortByProperty("x", true, false);
        list->SortByProperty("x", false, false);
        static_cast<CObject*>(list->ItemAt(0))->CopyPropertyTo("x", target.get());
        target->SetX(1);
    };
    auto blocks = [] {
        int64_t n = 0;
        for (int c = 0; c < kPoolClassCount; ++c) n += PoolBlocksInUse(c);
        return n;
    };
    for (int i = 0; i < 5; ++i) pass();
    const int64_t before = blocks();
    for (int i = 0; i < 50; ++i) pass();
    EXPECT_EQ(blocks(), before);
    EXPECT_EQ(ReadNumber(static_cast<CObject*>(list->ItemAt(0)), "x"), 10);
    EXPECT_EQ(ReadNumber(target.get(), "x"), 1);
}

// A write by name builds the matrix but leaves the collapse test to UpdateMatrix, also when a point
// is mapped through the element before.
TEST(ElementProperties, AWriteByNameLeavesTheCollapseTestToUpdateMatrix) {
    EnsureTypeRegistry();
    Held<CImage> e(NewBox(0, 0, 10, 10));
    e->SetScale(0.5, 0.5);   // the element's own numbers
    e->UpdateMatrix();
    ASSERT_EQ(e->collapsed, 0);
    e->SetProperty("scaleX", NewNumberUnit(0.05), 0, nullptr);
    double gx, gy;
    e->LocalToGlobal(gx, gy, 10, 0, true);
    EXPECT_DOUBLE_EQ(gx, 0.5);
    EXPECT_EQ(e->collapsed, 0);
    e->UpdateMatrix();
    EXPECT_EQ(e->collapsed, 1);
}

TEST(ElementProperties, OnlyAWriteOfFiltersByNameMarksTheDrawingStale) {
    EnsureTypeRegistry();
    // A declared element (the kept indices) and a bare one (the records found by name).
    Held<CImage> declared(NewBox(0, 0, 10, 10));
    Held<CImage> bare(new CImage(0));
    struct Case {
        const char* name;
        bool marks;
    };
    const Case cases[] = {{"x", false}, {"rotation", false}, {"alpha", false}, {"cacheAsBitmap", false},
                          {"undeclared_name", false}, {"filters", true}};
    for (CImage* e : {declared.get(), bare.get()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            e->appearanceChanged = 0;
            CUnit* value = c.marks ? static_cast<CUnit*>(new CArray(true)) : NewNumberUnit(1);
            e->SetProperty(c.name, value, 0, nullptr);
            EXPECT_EQ(e->appearanceChanged != 0, c.marks);
        }
    }
}

TEST(ElementProperties, OlderFilesGainFeaturesAndNewerNames) {
    EnsureTypeRegistry();
    struct Case {
        uint32_t version;
        int32_t shadows, mice;
    };
    for (Case c : {Case{20070114, 1, 1}, Case{20070115, 0, 0}}) {
        SCOPED_TRACE(c.version);
        Held<CImage> e(new CImage(1));
        e->SetShadowOn(true);
        e->SetPropertyUnit("on_press", NewScript("x = 1;"), 0x2, nullptr);
        e->SetPropertyUnit("on_release", NewScript(""), 0x2, nullptr);   // empty: no feature
        e->SetPropertyUnit("export_mode", NewStringUnit("swf"), 0, nullptr);
        e->UpgradeLoadedProperties(c.version);
        EXPECT_EQ(CountFeatures(e.get(), kTypeFeatureDropShadow), c.shadows);
        EXPECT_EQ(CountFeatures(e.get(), kTypeFeatureEventMouse), c.mice);
        CObject* press = FeatureWithEvent(e.get(), "onPress");
        EXPECT_EQ(press != nullptr, c.mice == 1);
        if (press != nullptr) {
            CUnit* actions = press->PropertyValue(press->FindProperty("actions"));
            ASSERT_TRUE(actions->IsActionScript());
            EXPECT_STREQ(static_cast<CActionScript*>(actions)->GetText(), "x = 1;");
            EXPECT_NE(actions, e->PropertyValue(e->FindProperty("on_press")));   // a copy
        }
        EXPECT_EQ(FeatureWithEvent(e.get(), "onRelease"), nullptr);
        EXPECT_STREQ(e->GetTextProperty("export_mode"), "external");
        EXPECT_STREQ(e->GetTextProperty("script_editor"), "Starting script");
        // The old properties stay.
        EXPECT_TRUE(e->HasProperty("on_press"));
    }
    // Between the two versions: the property script is joined into the starting script, no features.
    Held<CSprite> sprite(new CSprite(1));
    static_cast<CActionScript*>(sprite->GetStartingScript())->SetText("start();");
    sprite->SetPropertyUnit("property_script", NewScript("props();"), 0x2, nullptr);
    sprite->SetShadowOn(true);
    sprite->UpgradeLoadedProperties(20070601);
    EXPECT_STREQ(static_cast<CActionScript*>(sprite->GetStartingScript())->GetText(), "props();\r\nstart();");
    EXPECT_TRUE(sprite->PropertyValue(sprite->FindProperty("property_script"))->IsNullOrUndefined());
    EXPECT_EQ(CountFeatures(sprite.get(), kTypeFeatureDropShadow), 0);
    EXPECT_STREQ(sprite->GetTextProperty("export_mode"), "project");
}

// A name none of the declared rows has is looked for in the records around them: written again, it
// changes its record instead of adding one, whether it sits among the array's rows, after the
// declared ones, or (once the table was emptied and written again by name) where a declared row stood.
TEST(ElementProperties, AnUndeclaredNameWrittenAgainChangesItsRecord) {
    EnsureTypeRegistry();
    Held<CSprite> sprite(new CSprite(1));
    const int32_t declared = sprite->PropertyCount();
    for (const char* name : {"frame_delay", "label", "active", "selected_tag"}) {
        SCOPED_TRACE(name);
        const int32_t before = sprite->PropertyCount();
        sprite->SetProperty(name, NewNumberUnit(3), 0, nullptr);
        sprite->SetProperty(name, NewNumberUnit(4), 0, nullptr);
        const int32_t i = sprite->FindProperty(name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(sprite->PropertyValue(i)->AsNumber(nullptr), 4);
        EXPECT_LE(sprite->PropertyCount(), before + 1);
    }
    EXPECT_EQ(sprite->PropertyCount(), declared + 2);

    sprite->ClearProperties();
    std::vector<std::string> names;
    for (int32_t k = 0; k < declared + 4; ++k)
        names.push_back("n" + std::to_string(k));
    for (const std::string& name : names)
        sprite->SetProperty(name.c_str(), NewNumberUnit(1), 0, nullptr);
    ASSERT_EQ(sprite->PropertyCount(), declared + 4);
    for (const std::string& name : names)
        sprite->SetProperty(name.c_str(), NewNumberUnit(2), 0, nullptr);
    EXPECT_EQ(sprite->PropertyCount(), declared + 4);
    EXPECT_EQ(sprite->GetNumberProperty("n10"), 2);
}
