// The "Object" and "Array" method tables: every row with its name, parameter count or range,
// parameter text and export mode, checked against the tables below, and the dispatcher's messages
// for calls that do not fit a row.

#include <cstring>

#include "method_test_support.h"
#include "object/array_methods.h"
#include "object/object_methods.h"
#include "support/error_sink.h"

namespace {

// The tables below spell out, row by row, what the registry must hold for the two method owners.
// CheckTable compares them with the static tables by position, looks each name up through a
// prototype, and then counts the registered entries of that owner to find extras. The remaining
// tests send calls through the dispatcher to see which objects answer a method and how a call with
// a wrong number of arguments is refused. Everything depends on the registry that the MethodTest
// fixture fills before each test body runs.
struct ExpectedRow {
    const char* name;
    // Equal values fix the count, a lower minimum gives a range, and -1 in both fields marks a row
    // without a fixed count, such as "unshift" with its "value, ..." text.
    int32_t minimum;
    int32_t maximum;
    // The counts cannot be worked out from this text: "getScript" takes three arguments and
    // "addEventListener" two to five, yet both have an empty text.
    const char* parameters;
};

// The order is part of the test, since row i here is compared with row i of kObjectMethods. A
// method added, removed or moved there needs the same change at the same place here. The row count
// comes from sizeof, so no separate number has to be kept in step.
const ExpectedRow kObjectRows[] = {
    {"getTitle", 0, 0, ""},
    {"getFileName", 0, 0, ""},
    {"getLoadFileName", 0, 0, ""},
    {"getExportFileName", 0, 0, ""},
    {"getExportFileSize", 0, 0, ""},
    {"isExportExtension", -1, -1, ""},
    {"isClassExport", 0, 0, ""},
    {"isScriptExport", 0, 0, ""},
    {"isOldVersion", 0, 0, ""},
    {"setName", 1, 1, "name"},
    {"setFileName", 1, 1, "filename"},
    {"setLoadFileName", 1, 1, "filename"},
    {"setExportFileName", 1, 1, "filename"},
    {"setExportUrlName", 1, 1, "filename"},
    {"setDefaultName", 0, 0, ""},
    {"removePaths", 0, 0, ""},
    {"isProperty", 1, 1, "property_name"},
    {"hasOwnProperty", 1, 1, "property_name"},
    {"getProperty", 1, 1, "property_name"},
    {"setProperty", 2, 2, "property_name, anything"},
    {"getPropertyName", 1, 1, "index"},
    {"propertyCount", 0, 0, ""},
    {"getActivePropertyName", 1, 1, "index"},
    {"activePropertyCount", 0, 0, ""},
    {"hasObjectProperties", 0, 0, ""},
    {"hasDuration", 0, 0, ""},
    {"hasWindow", 0, 0, ""},
    {"getDialog", 0, 0, ""},
    {"getDialogName", 0, 0, ""},
    {"getScript", 3, 3, ""},
    {"getRoot", 0, 0, ""},
    {"getRootLink", 0, 0, ""},
    {"getProject", 0, 0, ""},
    {"getRootProject", 0, 0, ""},
    {"getProjectLink", 0, 0, ""},
    {"getParent", 0, 0, ""},
    {"getParentList", 0, 0, ""},
    {"hasParents", 0, 0, ""},
    {"hasParentProject", 0, 0, ""},
    {"clearParents", 0, 0, ""},
    {"getOfType", 1, 1, "type"},
    {"getParentOfType", 1, 1, "type"},
    {"getSurface", 0, 0, ""},
    {"getImage", 0, 0, ""},
    {"resolveLink", 1, 1, ""},
    {"resolveOptionalLink", 2, 2, ""},
    {"getObjectList", -1, -1, "type, add_this, climb_tree, show_branches"},
    {"isObjectType", 1, 1, "type"},
    {"isParentOfType", 2, 2, "type, grandparents"},
    {"getSpriteList", 1, 1, "root"},
    {"getPhysicsList", 0, 0, ""},
    {"getScriptList", 0, 0, ""},
    {"getProjectList", 0, 0, ""},
    {"getSoundList", 0, 0, ""},
    {"getSlideShowList", 0, 0, ""},
    {"getEditBoxList", 0, 0, ""},
    {"getPlayTime", 0, 0, ""},
    {"explore", 1, 1, "property_name"},
    {"debugProperties", 1, 1, "title"},
    {"debugArray", 0, 0, ""},
    {"open", 0, 0, ""},
    {"openUsing", 1, 1, "dialog"},
    {"close", 0, 0, ""},
    {"show", 0, 0, ""},
    {"hide", 0, 0, ""},
    {"play", 0, 0, ""},
    {"stop", -1, -1, ""},
    {"create", 0, 0, ""},
    {"invalidate", 0, 0, ""},
    {"reload", 0, 0, ""},
    {"redraw", 0, 0, ""},
    {"rebuild", 0, 0, ""},
    {"select", 0, 0, ""},
    {"freeObject", 0, 0, ""},
    {"save", 0, 1, "[filename]"},
    {"saveAs", 0, 0, ""},
    {"saveBackup", 0, 0, ""},
    {"export", 0, 0, ""},
    {"exportAs", 0, 0, ""},
    {"canExport", 0, 0, ""},
    {"packAs", 0, 0, ""},
    {"unpack", 0, 0, ""},
    {"canPack", 0, 0, ""},
    {"canUnpack", 0, 0, ""},
    {"changeLoadFileName", 0, 0, ""},
    {"saved", 0, 0, ""},
    {"changed", 0, 0, ""},
    {"isChanged", 0, 0, ""},
    {"isShowing", 0, 0, ""},
    {"isPlaying", 0, 0, ""},
    {"isSelected", 0, 0, ""},
    {"isFile", 0, 0, ""},
    {"isLoadFile", 0, 0, ""},
    {"isExport", 0, 0, ""},
    {"isOpen", 0, 0, ""},
    {"isHTML", 0, 0, ""},
    {"isBitmap", 0, 0, ""},
    {"isButton", 0, 0, ""},
    {"isPaint", 0, 0, ""},
    {"isModel", 0, 0, ""},
    {"isMovie", 0, 0, ""},
    {"isLayer", 0, 0, ""},
    {"isSlideShow", 0, 0, ""},
    {"isAnimateFrames", 0, 0, ""},
    {"isProject", 0, 0, ""},
    {"isSound", 0, 0, ""},
    {"isScript", 0, 0, ""},
    {"isAction", 0, 0, ""},
    {"isElement", 0, 0, ""},
    {"isEvent", 0, 0, ""},
    {"isEffect", 0, 0, ""},
    {"isDelay", 0, 0, ""},
    {"isSprite", 0, 0, ""},
    {"isSurface", 0, 0, ""},
    {"isSoftClass", 0, 0, ""},
    {"canBeShown", 0, 0, ""},
    {"canBeSprite", 0, 0, ""},
    {"canBeSelected", 0, 0, ""},
    {"canStartShow", 0, 0, ""},
    {"canStartPlay", 0, 0, ""},
    {"canKeepPlace", 0, 0, ""},
    {"canHaveVelocity", 0, 0, ""},
    {"canHaveEvents", 0, 0, ""},
    {"canBeDragged", 0, 0, ""},
    {"canBeTiled", 0, 0, ""},
    {"onCut", 0, 0, ""},
    {"onCopy", 0, 0, ""},
    {"onCopyThis", 0, 0, ""},
    {"onPaste", 0, 0, ""},
    {"onRename", 0, 0, ""},
    {"onOpen", 0, 0, ""},
    {"onDelete", 0, 0, ""},
    {"onDuplicate", 0, 0, ""},
    {"onUndo", 0, 0, ""},
    {"onRedo", 0, 0, ""},
    {"saveUndo", 0, 0, ""},
    {"clearUndos", 0, 0, ""},
    {"copyForPaste", 0, 0, ""},
    {"copyProperty", 1, 1, "property_name"},
    {"pasteProperty", 1, 1, "property_name"},
    {"selectAll", 0, 0, ""},
    {"deselectAll", 0, 0, ""},
    {"showEvents", 0, 0, ""},
    {"playEvents", 0, 0, ""},
    {"stopEvents", 0, 0, ""},
    {"startEvents", 0, 0, ""},
    {"finishEvents", 0, 0, ""},
    {"isEventsOpen", 0, 0, ""},
    {"generateScript", 0, 0, ""},
    {"moveContent", 0, 0, ""},
    {"addEventListener", 2, 5, ""},
    {"dispatchEvent", 1, 1, ""},
    {"hasEventListener", 1, 1, ""},
    {"removeEventListener", 2, 3, ""},
    {"willTrigger", 1, 1, ""},
    {"addDirective", 1, 1, ""},
    {"addClassProperty", 2, 2, ""},
    {"addClassFunction", 2, 2, ""},
    {"getClassScript", 1, 1, ""},
    {"getExportVariable", 0, 0, ""},
};

// The order must match kArrayMethods in the same way. Pairs such as "remove" and "removeAt", or
// "indexOf" and "findValue", are separate rows, each with its own entry under its own name.
const ExpectedRow kArrayRows[] = {
    {"push", 1, 1, "unit"},
    {"unshift", -1, -1, "value, ..."},
    {"insert", 2, 2, "index, value"},
    {"assign", 2, 2, "index, value"},
    {"concat", -1, -1, "value, ..."},
    {"pop", 0, 0, ""},
    {"shift", 0, 0, ""},
    {"remove", 1, 1, "index"},
    {"removeAt", 1, 1, "index"},
    {"removeUnit", 1, 1, "unit"},
    {"removeValue", 1, 1, "value"},
    {"removeLastValue", 1, 1, "value"},
    {"removeAll", 1, 1, "value"},
    {"removeName", 1, 1, "'name'"},
    {"clear", 0, 0, ""},
    {"splice", -1, -1, "start[, delete[, value[, ..."},
    {"slice", 0, 2, "[start,[end]]"},
    {"swapAt", 2, 2, ""},
    {"last", 0, 0, ""},
    {"top", 0, 0, ""},
    {"indexOf", 1, 1, "value"},
    {"findValue", 1, 1, "value"},
    {"lastIndexOf", 1, 1, "value"},
    {"findLastValue", 1, 1, "value"},
    {"findName", 1, 1, "'name'"},
    {"findStringIgnoreCase", 1, 1, "'string'"},
    {"findObjectPropertyValue", 2, 2, "property, value"},
    {"findObjectPropertyValueSub", 2, 2, "property, value"},
    {"findObjectPropertyValueCount", 2, 2, "property, value"},
    {"findObjectPropertyValueIndex", 3, 3, "property, value, index"},
    {"sort", 0, 1, "[options]"},
    {"sortOn", 1, 2, "property,[options]"},
    {"sortStrings", 0, 0, ""},
    {"reverse", 0, 0, ""},
    {"join", 1, 1, "separator"},
    {"removeDuplicateStrings", 0, 0, ""},
    {"removeInvalidEmailAddresses", 0, 0, ""},
    {"importTextList", 1, 1, "'filename'"},
    {"exportTextList", 1, 1, "'filename'"},
    {"importTextTable", 1, 1, "'filename'"},
    {"setFrameIndex", 1, 1, "index"},
    {"getFrameIndex", 0, 0, ""},
    {"getFrame", 0, 0, ""},
    {"allocateFrames", 1, 1, "count"},
    {"insertNewFrame", 0, 0, ""},
    {"insertCopyFrame", 0, 0, ""},
    {"addNewFrame", 0, 0, ""},
    {"addCopyFrame", 0, 0, ""},
    {"deleteFrames", 0, 0, ""},
    {"copyFrames", 0, 0, ""},
    {"pasteInsertFrames", 0, 0, ""},
    {"pasteAddFrames", 0, 0, ""},
    {"deselectFrames", 0, 0, ""},
    {"showNextFrame", 0, 0, ""},
    {"showPrevFrame", 0, 0, ""},
    {"selectUnit", 1, 1, "object"},
    {"selectIndex", 1, 1, "index"},
    {"firstSelection", 0, 0, ""},
    {"lastSelection", 0, 0, ""},
    {"nextSelection", 0, 0, ""},
    {"prevSelection", 0, 0, ""},
    {"getSelections", 0, 0, ""},
    {"setSelectedTag", 1, 1, "unit"},
    {"getSelectedTag", 0, 0, ""},
    {"renameIndex", 1, 1, "index"},
    {"openIndex", 1, 1, "index"},
    {"copyIndex", 1, 1, "index"},
    {"cutIndex", 1, 1, "index"},
    {"deleteIndex", 1, 1, "index"},
    {"pasteIndex", 1, 1, "index"},
};

// Every expected row is registered for the owner, in the given order, and nothing else is.
void CheckTable(CUnit* prototype, int32_t owner, const ExpectedRow* rows, size_t n, const MethodRow* table,
                int32_t tableCount) {
    // The loop below reads table[i] for each i up to n, so a shorter table would be read past its
    // end. The fatal check returns from this function before that can happen.
    ASSERT_EQ(static_cast<size_t>(tableCount), n);
    for (size_t i = 0; i < n; ++i) {
        // Puts the method name into a failure message, which would otherwise show just the line in
        // this shared loop.
        SCOPED_TRACE(rows[i].name);
        // Checks the static table, whereas the lookup that follows checks what was really
        // registered under that name.
        EXPECT_STREQ(table[i].name, rows[i].name);
        const MethodEntry* entry = FindMethodEntry(rows[i].name, prototype);
        // The entry is dereferenced in the next lines, so a missing one has to end the check here.
        ASSERT_NE(entry, nullptr);
        // A lookup through the Array prototype can also find methods of Object, so finding a name
        // is not enough. The owner shows that the row belongs to this table.
        EXPECT_EQ(entry->ownerTypeId, owner);
        EXPECT_EQ(entry->minimum, rows[i].minimum);
        EXPECT_EQ(entry->maximum, rows[i].maximum);
        EXPECT_STREQ(entry->parameters, rows[i].parameters);
        // The listed rows all share this value, with all bits set, which is why ExpectedRow has no
        // column for it.
        EXPECT_EQ(entry->exportMask, -1);
    }
    // The loop above shows that each expected row exists, and this count shows that there are no
    // others. One name can carry entries of several owners, so the walk goes through the entries
    // under each name and counts those of this owner. If 70 rows were expected and a further one
    // was registered, the count would be 71 and the comparison would fail.
    int32_t registered = 0;
    for (int32_t i = 0; i < MethodNameCount(); ++i)
        for (int32_t j = 0; j < MethodEntryCount(i); ++j)
            if (MethodEntryAt(i, j)->ownerTypeId == owner) ++registered;
    EXPECT_EQ(static_cast<size_t>(registered), n);
}

// Adds nothing of its own, but deriving from MethodTest is what gets the registry filled and the
// shared editor state reset.
class MethodTables : public MethodTest {};

TEST_F(MethodTables, ObjectRowsAsListed) {
    CUnit* prototype = FindPrototypeByName("Object");
    ASSERT_NE(prototype, nullptr);
    // The id 220 is the owner that each of these entries must carry. The array table is checked
    // against 221.
    CheckTable(prototype, 220, kObjectRows, sizeof(kObjectRows) / sizeof(kObjectRows[0]), kObjectMethods,
               kObjectMethodCount);
}

TEST_F(MethodTables, ArrayRowsAsListed) {
    CUnit* prototype = FindPrototypeByName("Array");
    ASSERT_NE(prototype, nullptr);
    CheckTable(prototype, 221, kArrayRows, sizeof(kArrayRows) / sizeof(kArrayRows[0]), kArrayMethods,
               kArrayMethodCount);
}

TEST_F(MethodTables, ArraysAnswerObjectMethodsAndPlainObjectsNoArrayMethods) {
    Held<CArray> a = MakeArray({S("x")});
    Held<CObject> o(new CObject(0));
    // An array answers methods of both tables, while a plain object answers only those of its own.
    EXPECT_TRUE(HasMethod("getParent", a.get()));
    EXPECT_TRUE(HasMethod("slice", a.get()));
    EXPECT_FALSE(HasMethod("slice", o.get()));
    // Opened here so that the report can be read from this sink rather than landing in the one the
    // fixture keeps for unexpected reports.
    ErrorSink sink;
    Call(o.get(), "slice");
    // The message gives the class of the object, not its own name.
    EXPECT_EQ(sink.Last(), "slice() is not a method of 'Object'");
}

TEST_F(MethodTables, CallsOutsideARowAreRefusedWithTheFixedMessages) {
    // Three known items make it visible at the end whether a refused call still changed the array.
    Held<CArray> a = MakeArray({N(1), N(2), N(3)});
    struct Case {
        const char* method;
        // Plain numbers suffice because the count alone decides the refusal. Each is turned into a
        // number unit when the call is built.
        std::vector<double> args;
        const char* message;
    };
    // The cases cover the wordings for the expected count: a range gives "between 0 and 2 were",
    // zero gives "none were", one gives "1 was" and a larger fixed count gives "3 were". The word
    // "parameters" stays plural even after a given count of 1.
    const Case cases[] = {
        {"slice", {0, 1, 2}, "Method 'slice ([start,[end]])' was given 3 parameters when between 0 and 2 were expected"},
        {"pop", {1}, "Method 'pop ( )' was given 1 parameters when none were expected"},
        {"push", {}, "Method 'push ( )' was given 0 parameters when 1 was expected"},
        {"findObjectPropertyValueIndex", {1},
         "Method 'findObjectPropertyValueIndex (property, value, index)' was given 1 parameters when 3 were expected"},
        {"save", {1, 2}, "Method 'save ([filename])' was given 2 parameters when between 0 and 1 were expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // A fresh sink for each case keeps Last() from returning the message of the case before.
        ErrorSink sink;
        CMethodCall call(nullptr);
        for (double x : c.args) call.AddArgument(N(x));
        // DispatchMethod is used directly because the Call helper turns the null unit into an
        // empty holder, and here the null unit itself is the expected answer.
        EXPECT_EQ(DispatchMethod(a.get(), c.method, call), GetNullUnit());
        EXPECT_EQ(sink.Last(), c.message);
    }
    // Neither the refused pop nor the refused push ran, so the items are as they were built.
    EXPECT_EQ(Texts(a.get()), "1,2,3");
}

}  // namespace
