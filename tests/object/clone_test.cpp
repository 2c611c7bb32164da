// Clones of objects and containers under the clone flags, and describeType (object/clone.cpp,
// object/describe_type.cpp).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "model_setup.h"
#include "object/array.h"
#include "object/describe_type.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

// Builds small objects and arrays, clones them under different flag words and compares copy with
// source for what was taken, left out or linked; the last tests read the XML text that
// DescribeType gives. A new unit starts with no reference, so Hold adds the first one and a
// matching ReleaseReference at the end of the test lets the unit go. The type registry is set up
// once, ahead of the first test.
class Clone : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTypeRegistry(); }
    // Hands back the same pointer in its own type, so a unit can be created and held in one
    // expression. Clone returns the base type, hence the casts before Hold.
    template <typename T>
    static T* Hold(T* unit) {
        AddReference(unit);
        return unit;
    }
};

TEST_F(Clone, FullCopyHasItsOwnValues) {
    CObject* source = Hold(new CObject(0));
    source->SetName("source", 0);
    source->DeclareNumber("n", 4, 1);
    source->DeclareText("t", "x", 0);
    CObject* copy = Hold(static_cast<CObject*>(source->Clone(58)));
    EXPECT_STREQ(copy->GetName(), "source");
    ASSERT_NE(copy->FindProperty("n"), -1);
    CUnit* n = copy->PropertyValue(copy->FindProperty("n"));
    EXPECT_NE(n, source->PropertyValue(source->FindProperty("n")));
    // Writing 9 into the copy's value and still reading 4 from the source shows that the number
    // itself was copied, not just the row that points to it.
    n->AssignNumber(9, nullptr);
    EXPECT_EQ(source->GetNumberProperty("n"), 4);
    EXPECT_EQ(copy->PropertyFlags(copy->FindProperty("n")), 1u);
    // The copy answers its source as constructor, itself as prototype.
    EXPECT_EQ(copy->GetProperty("constructor", nullptr), source);
    EXPECT_EQ(copy->GetProperty("prototype", nullptr), copy);
    EXPECT_EQ(copy->modified, 0);
    ReleaseReference(copy);
    ReleaseReference(source);
}

TEST_F(Clone, FlagsSelectWhatIsTaken) {
    CObject* source = Hold(new CObject(0));
    source->SetName("s", 0);
    // The clones below sort by these property flags: 0x200 stays out of the full copy, 0x10 gets a
    // row into the paste copy, and a row with 0 is in the full copy but not in the paste copy.
    source->SetProperty("hidden", NewNumberUnit(1), 0x200, nullptr);
    source->SetProperty("paste", NewNumberUnit(2), 0x10, nullptr);
    source->SetProperty("plain", NewNumberUnit(3), 0, nullptr);

    CObject* full = Hold(static_cast<CObject*>(source->Clone(58)));
    EXPECT_EQ(full->FindProperty("hidden"), -1);  // never copied
    EXPECT_NE(full->FindProperty("plain"), -1);

    CObject* fresh = Hold(static_cast<CObject*>(source->Clone(1)));
    EXPECT_EQ(fresh->PropertyCount(), 0);
    EXPECT_STREQ(fresh->GetName(), "");

    CObject* paste = Hold(static_cast<CObject*>(source->Clone(0x100 | 8)));
    EXPECT_NE(paste->FindProperty("paste"), -1);
    EXPECT_EQ(paste->FindProperty("plain"), -1);

    // This clone answers its source as prototype, where the full copy in the test above answers
    // itself.
    CObject* linked = Hold(static_cast<CObject*>(source->Clone(0x10000 | 8)));
    EXPECT_EQ(linked->GetProperty("prototype", nullptr), source);

    for (CObject* o : {linked, paste, fresh, full, source})
        ReleaseReference(o);
}

TEST_F(Clone, ContainersCopyTheirItems) {
    CArray* source = Hold(new CArray(true));
    CObject* child = new CObject(0);
    child->SetName("child", 0);
    source->AddUnit(child, 5, kItemParent);
    source->AddUnit(NewNumberUnit(7), 6, 0);
    source->AddUnit(NewStringUnit("text"), 8, 0);

    CArray* copy = Hold(static_cast<CArray*>(source->Clone(58)));
    ASSERT_EQ(copy->Count(), 3);
    EXPECT_NE(copy->ItemAt(0), child);
    EXPECT_STREQ(copy->ItemAt(0)->GetName(), "child");
    EXPECT_EQ(static_cast<CObject*>(copy->ItemAt(0))->GetParent(), copy);
    EXPECT_EQ(copy->TagAt(1), 6);
    // The source added this item with flags 0, yet the copy marks it kItemParent.
    EXPECT_EQ(copy->ArrayFlag(1), kItemParent);
    EXPECT_NE(copy->FindProperty("frames_on"), -1);

    // Copy for paste: only duplicable items (objects and numbers), not the text.
    CArray* paste = Hold(static_cast<CArray*>(source->Clone(0x110)));
    EXPECT_EQ(paste->Count(), 2);

    // A fresh copy (the loader's): the declared rows and the link to its constructor, no item.
    source->SetProperty("extra", NewNumberUnit(1), 0, nullptr);
    // Set by hand, so the 0 expected of the fresh copy cannot just be a value carried over from
    // the source.
    source->modified = 1;
    CArray* fresh = Hold(static_cast<CArray*>(source->Clone(kCloneFresh)));
    EXPECT_EQ(fresh->Count(), 0);
    EXPECT_EQ(fresh->PropertyCount(), 3);
    EXPECT_EQ(fresh->FindProperty("extra"), -1);
    EXPECT_EQ(fresh->GetProperty("constructor", nullptr), source);
    EXPECT_EQ(fresh->modified, 0);
    ReleaseReference(fresh);
    ReleaseReference(paste);
    ReleaseReference(copy);
    ReleaseReference(source);
}

TEST_F(Clone, RegisteredStandInsCloneAsTheirOwnClass) {
    CUnit* sprite = CreateObjectByName("Sprite", nullptr);
    AddReference(sprite);
    CUnit* copy = sprite->Clone(58);
    AddReference(copy);
    EXPECT_STREQ(copy->GetClassName(), "Sprite");
    EXPECT_EQ(copy->GetTypeId(), 253);
    EXPECT_TRUE(copy->IsImage());
    ReleaseReference(copy);
    ReleaseReference(sprite);
}

TEST_F(Clone, DescribeTypeIsWellFormedXml) {
    CObject* object = Hold(new CObject(0));
    CUnit* type = DescribeType(object);
    AddReference(type);
    std::string text = type->AsText(nullptr);
    EXPECT_EQ(text, "<type name=\"Object\">\r\n  <extendsClass type=\"Object\" />\r\n</type>\r\n");
    ReleaseReference(type);
    ReleaseReference(object);
}

// An outside XML parser reads the answer; the class name of the undefined value has a blank in it.
TEST_F(Clone, DescribeTypeXmlInterop) {
    CUnit* undefinedType = DescribeType(GetUndefinedUnit());
    AddReference(undefinedType);
    std::string path = TestTempDir() + "/describe_type.xml";
    {
        // The inner scope closes the stream, which puts the whole text on disk before xmllint
        // opens the file.
        std::ofstream out(path);
        out << undefinedType->AsText(nullptr);
    }
    ReleaseReference(undefinedType);
    // With --noout only the exit status counts. A shell that cannot find xmllint also gives a
    // nonzero status, so the test needs the tool on the path.
    std::string command = "xmllint --noout --nonet " + path + " 2>&1";
    int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "xmllint refused " << path;
}

}  // namespace
