// The Array methods as scripts call them: building, slicing, splicing, sorting, searching, the text
// forms, and text lists and comma-separated tables in files.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

#include "method_test_support.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace {

// Runs array methods by name through the same dispatch that scripts use, then compares the outcome
// with text, item pointers or recorded messages. One table covers calls whose effect fits in a
// single string; the tests after it take on sequences of calls, shared objects, errors and files.
// An ErrorSink is set up before the calls whose messages it must collect. File tests go through
// the temp folder as raw bytes, so line breaks and quoting are checked exactly.
class ArrayMethods : public MethodTest {};

// Joins the path and creates nothing, which the failure test relies on when it names a folder that
// does not exist.
std::string TempPath(const char* name) { return TestTempDir() + "/" + name; }

// Binary mode keeps \r and \n as given, which the line break tests depend on. The stream closes
// when the function returns, so the file is complete before an import opens it, and a second write
// to the same path replaces the first.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Reads without line break translation, so CR LF stays visible to the comparison. A file that
// cannot be opened gives an empty string, which then fails against a non-empty expectation.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One call on a fresh array and what the receiver or the result then reads as text.
struct Case {
    // Put into the failure trace, since the rows share the same few check lines.
    const char* what;
    // A factory, not a ready array, because methods such as splice and sort change their receiver.
    std::function<Held<CArray>()> build;
    const char* method;
    // Also a factory, so that the argument units are created just before the call that uses them.
    std::function<std::vector<CUnit*>()> args;
    bool readResult;   // the result array's text instead of the receiver's
    const char* expected;
};

// Index -1 appends, so the items keep the order of the list.
Held<CArray> Numbers(std::initializer_list<double> xs) {
    Held<CArray> a(new CArray(true));
    for (double x : xs) a->AddUnit(N(x), -1, kItemParent);
    return a;
}

Held<CArray> Strings(std::initializer_list<const char*> xs) {
    Held<CArray> a(new CArray(true));
    for (const char* x : xs) a->AddUnit(S(x), -1, kItemParent);
    return a;
}

TEST_F(ArrayMethods, TableOfCases) {
    // Option bits that combine with |, so NUMERIC | DESCENDING is 18. The row on options without
    // effect writes 4 and 8 directly.
    const int NUMERIC = 16, DESCENDING = 2, CASEINSENSITIVE = 1;
    // Splice rows check what stays, not what was removed: splice(1) without a count takes
    // everything from index 1 on. slice(-2) of three items starts at 3 - 2 = 1, while slice(-10)
    // stops at 0. Sorting by text puts 10 before 2 because the character 1 sorts before 2.
    // Ignoring case, A and a are equal and keep their order. removeDuplicateStrings drops equal
    // neighbours only, so the last a survives the b before it. An address needs a dot after the @,
    // so a.b@c goes.
    const Case cases[] = {
        {"slice(-2)", [] { return Numbers({1, 2, 3}); }, "slice", [] { return std::vector<CUnit*>{N(-2)}; }, true, "2,3"},
        {"slice(-10)", [] { return Numbers({1, 2, 3}); }, "slice", [] { return std::vector<CUnit*>{N(-10)}; }, true, "1,2,3"},
        {"slice(2, 1)", [] { return Numbers({1, 2, 3}); }, "slice", [] { return std::vector<CUnit*>{N(2), N(1)}; }, true, ""},
        {"slice()", [] { return Numbers({1, 2, 3}); }, "slice", [] { return std::vector<CUnit*>{}; }, true, "1,2,3"},
        {"slice(1, 99)", [] { return Numbers({1, 2, 3}); }, "slice", [] { return std::vector<CUnit*>{N(1), N(99)}; }, true, "2,3"},
        {"splice(1) on five", [] { return Strings({"a", "b", "c", "d", "e"}); }, "splice",
         [] { return std::vector<CUnit*>{N(1)}; }, false, "a"},
        {"splice(1, 2, x, y)", [] { return Strings({"a", "b", "c", "d"}); }, "splice",
         [] { return std::vector<CUnit*>{N(1), N(2), S("x"), S("y")}; }, false, "a,x,y,d"},
        {"splice(9) beyond the end changes nothing", [] { return Strings({"a", "b"}); }, "splice",
         [] { return std::vector<CUnit*>{N(9)}; }, false, "a,b"},
        {"splice() changes nothing", [] { return Strings({"a", "b"}); }, "splice", [] { return std::vector<CUnit*>{}; },
         false, "a,b"},
        {"sort(NUMERIC | DESCENDING)", [] { return Numbers({2, 10, 1}); }, "sort",
         [=] { return std::vector<CUnit*>{I(NUMERIC | DESCENDING)}; }, false, "10,2,1"},
        {"sort() by text", [] { return Numbers({2, 10, 1}); }, "sort", [] { return std::vector<CUnit*>{}; }, false, "1,10,2"},
        {"sort(NUMERIC)", [] { return Numbers({2, 10, 1}); }, "sort", [=] { return std::vector<CUnit*>{I(NUMERIC)}; },
         false, "1,2,10"},
        {"sort(CASEINSENSITIVE) is stable", [] { return Strings({"b", "A", "a"}); }, "sort",
         [=] { return std::vector<CUnit*>{I(CASEINSENSITIVE)}; }, false, "A,a,b"},
        {"sort(UNIQUESORT | RETURNINDEXEDARRAY) has no further effect", [] { return Strings({"b", "b", "a"}); }, "sort",
         [] { return std::vector<CUnit*>{I(4 | 8)}; }, false, "a,b,b"},
        {"removeDuplicateStrings", [] { return Strings({"a", "a", "b", "a"}); }, "removeDuplicateStrings",
         [] { return std::vector<CUnit*>{}; }, false, "a,b,a"},
        {"removeInvalidEmailAddresses", [] { return Strings({"x@y", "a.b@c", "p@q.r", "none"}); },
         "removeInvalidEmailAddresses", [] { return std::vector<CUnit*>{}; }, false, "p@q.r"},
        {"concat", [] { return Strings({"o"}); }, "concat",
         [] {
             // One argument is an array and the other a plain text; their contents follow the
             // receiver's o in argument order.
             auto* inner = new CArray(true);
             inner->AddUnit(S("p"), -1, kItemParent);
             return std::vector<CUnit*>{inner, S("q")};
         },
         true, "o,p,q"},
        {"unshift inserts its first argument", [] { return Strings({"b"}); }, "unshift",
         [] { return std::vector<CUnit*>{S("a"), S("z")}; }, false, "a,b"},
        {"insert", [] { return Strings({"a", "c"}); }, "insert", [] { return std::vector<CUnit*>{N(1), S("b")}; }, false,
         "a,b,c"},
        {"assign extends with undefined", [] { return Strings({"a"}); }, "assign",
         [] { return std::vector<CUnit*>{N(2), S("c")}; }, false, "a,undefined,c"},
        {"removeValue", [] { return Numbers({1, 2, 1}); }, "removeValue", [] { return std::vector<CUnit*>{N(1)}; }, false,
         "2,1"},
        {"removeLastValue", [] { return Numbers({1, 2, 1}); }, "removeLastValue", [] { return std::vector<CUnit*>{N(1)}; },
         false, "1,2"},
        {"removeAll", [] { return Numbers({1, 2, 1}); }, "removeAll", [] { return std::vector<CUnit*>{S("1")}; }, false,
         "2"},
        {"swapAt", [] { return Strings({"a", "b", "c"}); }, "swapAt", [] { return std::vector<CUnit*>{N(0), N(2)}; },
         false, "c,b,a"},
        {"swapAt outside does nothing", [] { return Strings({"a", "b"}); }, "swapAt",
         [] { return std::vector<CUnit*>{N(0), N(5)}; }, false, "a,b"},
        {"reverse", [] { return Strings({"a", "b", "c"}); }, "reverse", [] { return std::vector<CUnit*>{}; }, false,
         "c,b,a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sink for each row, so a message from one row cannot fail the next.
        ErrorSink sink;
        Held<CArray> a = c.build();
        std::vector<CUnit*> args = c.args();
        CUnit* result = nullptr;
        {
            // The call object ends with this block, so receiver and result are read after it is
            // gone; result is declared outside for that reason.
            CMethodCall call(nullptr);
            for (CUnit* u : args) call.AddArgument(u);
            result = DispatchMethod(a.get(), c.method, call);
        }
        // Taken before the checks, because a failing ASSERT leaves the function at once.
        Held<CUnit> held(result);
        if (c.readResult) {
            // Must come before the cast below, which checks nothing itself. A failure here ends
            // the whole table, whereas a failed EXPECT lets the next row run.
            ASSERT_TRUE(result != nullptr && result->IsArray());
            EXPECT_EQ(Texts(static_cast<CArray*>(result)), c.expected);
        } else {
            EXPECT_EQ(Texts(a.get()), c.expected);
        }
        // Out-of-range rows must stay silent too, such as splice(9) on two items and swapAt(0, 5).
        EXPECT_TRUE(sink.Texts().empty());
        ReleaseDeferred();
    }
}

// With a count given, a start past the end is reported, unlike splice(9) in the table. The huge
// count still gives one message, not one for each missing item. The final 2 in the messages is the
// item count.
TEST_F(ArrayMethods, SpliceOutsideTheItemsReportsOnce) {
    ErrorSink sink;
    Held<CArray> a = Strings({"a", "b"});
    Call(a.get(), "splice", {N(-1)});
    Call(a.get(), "splice", {N(5), N(1000000)});
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"{Array} array index -1 out of range 2",
                                                       "{Array} array index 5 out of range 2"}));
    EXPECT_EQ(Texts(a.get()), "a,b");
}

// Compares pointers, because text cannot tell a copy from the original. slice makes a new unit for
// the number but hands out the same object o.
TEST_F(ArrayMethods, NewArraysCopySimpleValuesAndShareObjects) {
    Held<CObject> o(Named("o"));
    Held<CArray> a = MakeArray({N(1), o.get()});
    Held<CUnit> sliced = Call(a.get(), "slice");
    auto* s = static_cast<CArray*>(sliced.get());
    ASSERT_EQ(s->Count(), 2);
    EXPECT_NE(s->ItemAt(0), a->ItemAt(0));
    EXPECT_EQ(s->ItemAt(1), o.get());
    // concat starts from a full copy of the receiver, then adds the arguments' items shared.
    Held<CObject> p(Named("p"));
    Held<CUnit> joined = Call(a.get(), "concat", {N(5), p.get()});
    auto* j = static_cast<CArray*>(joined.get());
    ASSERT_EQ(j->Count(), 4);
    EXPECT_NE(j->ItemAt(0), a->ItemAt(0));
    // A different pointer with the same name shows that the receiver's object was copied, where
    // slice shared it.
    EXPECT_NE(j->ItemAt(1), o.get());
    EXPECT_STREQ(j->ItemAt(1)->GetName(), "o");
    // The test kept no pointer to the 5 it passed, so it can check only that an item is there.
    EXPECT_NE(j->ItemAt(2), nullptr);
    EXPECT_EQ(j->ItemAt(3), p.get());
}

// Simple values match by value even across types, so the text 7 finds the number 7 at index 0.
// Objects match by identity: twin has the same name as o and is still not found.
TEST_F(ArrayMethods, SearchByValueAndByIdentity) {
    Held<CObject> o(Named("o"));
    Held<CObject> twin(Named("o"));
    Held<CArray> a = MakeArray({N(7), o.get(), S("Hello"), N(7)});
    EXPECT_EQ(Call(a.get(), "indexOf", {N(7)})->AsNumber(nullptr), 0);
    EXPECT_EQ(Call(a.get(), "indexOf", {S("7")})->AsNumber(nullptr), 0);
    EXPECT_EQ(Call(a.get(), "lastIndexOf", {N(7)})->AsNumber(nullptr), 3);
    EXPECT_EQ(Call(a.get(), "indexOf", {o.get()})->AsNumber(nullptr), 1);
    EXPECT_EQ(Call(a.get(), "indexOf", {twin.get()})->AsNumber(nullptr), -1);
    EXPECT_EQ(Call(a.get(), "findName", {S("o")})->AsNumber(nullptr), 1);
    EXPECT_EQ(Call(a.get(), "findStringIgnoreCase", {S("hello")})->AsNumber(nullptr), 2);
    Held<CUnit> colour(CreateObjectByName("ColorValue", nullptr));
    // Where no ColorValue can be created, this check is skipped and the test still passes.
    if (colour) {
        Held<CArray> c = MakeArray({colour.get()});
        EXPECT_EQ(Call(c.get(), "lastIndexOf", {colour.get()})->AsNumber(nullptr), 0);
    }
}

// The titles differ in case and length to separate the two ways of matching. The whole-value
// searches ignore case, so alpha matches items 0 and 3 but not Alphabet; the Sub search looks for
// a part of the text and respects case.
TEST_F(ArrayMethods, SearchByPropertyText) {
    Held<CArray> a(new CArray(true));
    const char* titles[] = {"Alpha", "beta", "Alphabet", "ALPHA"};
    for (const char* t : titles) {
        CObject* o = Named(t);
        o->SetPropertyUnit("title", S(t), 0, nullptr);
        a->AddUnit(o, -1, kItemParent);
    }
    a->AddUnit(S("alpha"), -1, kItemParent);  // no object: never matches
    EXPECT_EQ(Call(a.get(), "findObjectPropertyValue", {S("title"), S("alpha")}).get(), a->ItemAt(0));
    EXPECT_EQ(Call(a.get(), "findObjectPropertyValueCount", {S("title"), S("alpha")})->AsNumber(nullptr), 2);
    // The last argument counts matches from zero, not items: match 1 is the second one, ALPHA at
    // item 3. There is no match 2, so the next call gives null.
    EXPECT_EQ(Call(a.get(), "findObjectPropertyValueIndex", {S("title"), S("alpha"), N(1)}).get(), a->ItemAt(3));
    EXPECT_FALSE(Call(a.get(), "findObjectPropertyValueIndex", {S("title"), S("alpha"), N(2)}));
    // Both beta and Alphabet contain bet, and the earlier item wins.
    EXPECT_EQ(Call(a.get(), "findObjectPropertyValueSub", {S("title"), S("bet")}).get(), a->ItemAt(1));
    EXPECT_EQ(Call(a.get(), "findObjectPropertyValueSub", {S("title"), S("phab")}).get(), a->ItemAt(2));
    // Only a search that ignored case would find this, in Alphabet.
    EXPECT_FALSE(Call(a.get(), "findObjectPropertyValueSub", {S("title"), S("PHAB")}));
    EXPECT_FALSE(Call(a.get(), "findObjectPropertyValue", {S("missing"), S("alpha")}));
}

// Taking from an empty array gives null without a message, while remove with a bad index gives
// null and reports it.
TEST_F(ArrayMethods, PopShiftAndRemoveGiveTheItem) {
    ErrorSink sink;
    Held<CArray> empty(new CArray(true));
    EXPECT_FALSE(Call(empty.get(), "pop"));
    EXPECT_FALSE(Call(empty.get(), "shift"));
    EXPECT_TRUE(sink.Texts().empty());
    Held<CArray> a = Strings({"a", "b", "c"});
    // The returned Held lasts until the comparison is done, which matters because the array no
    // longer has the item.
    EXPECT_STREQ(Call(a.get(), "pop")->AsText(nullptr), "c");
    EXPECT_STREQ(Call(a.get(), "shift")->AsText(nullptr), "a");
    // push returns the new count: pop and shift left only b, so adding d makes 2.
    EXPECT_EQ(Call(a.get(), "push", {S("d")})->AsInteger(nullptr), 2);
    EXPECT_STREQ(Call(a.get(), "last")->AsText(nullptr), "d");
    EXPECT_FALSE(Call(a.get(), "remove", {N(5)}));
    EXPECT_EQ(sink.Last(), "{Array} array index 5 out of range 2");
    EXPECT_EQ(Texts(a.get()), "b,d");
}

// Adding an array to itself or to an array inside it would close a loop in the tree. Both arrays
// get names because the messages quote them, first the unit being added and then the receiver.
TEST_F(ArrayMethods, PushRefusesTheArrayAndItsAncestors) {
    ErrorSink sink;
    Held<CArray> outer = MakeArray({});
    outer->SetName("outer", 0);
    CArray* inner = new CArray(true);
    inner->SetName("inner", 0);
    // Makes outer an ancestor of inner, which sets up the second refusal.
    outer->AddUnit(inner, -1, kItemParent);
    EXPECT_FALSE(Call(outer.get(), "push", {outer.get()}));
    EXPECT_EQ(sink.Last(), "Parent 'outer' cannot be added to child 'outer'");
    EXPECT_FALSE(Call(inner, "push", {outer.get()}));
    EXPECT_EQ(sink.Last(), "Parent 'outer' cannot be added to child 'inner'");
    // The refused calls must leave both arrays as they were, so outer still holds just inner.
    EXPECT_EQ(outer->Count(), 1);
    EXPECT_EQ(inner->Count(), 0);
}

// join puts its separator between the outer items only; the nested array keeps its own commas. The
// plain text form uses commas on both levels, so the nesting no longer shows.
TEST_F(ArrayMethods, JoinAndTextOfNestedArrays) {
    auto* inner = new CArray(true);
    inner->AddUnit(N(1), -1, kItemParent);
    inner->AddUnit(N(2), -1, kItemParent);
    Held<CArray> a = MakeArray({S("x"), inner, S("y")});
    EXPECT_STREQ(Call(a.get(), "join", {S(" | ")})->AsText(nullptr), "x | 1,2 | y");
    EXPECT_STREQ(a->AsText(nullptr), "x,1,2,y");
    // Joining nothing gives an empty text, not a null pointer, which this comparison would reject.
    EXPECT_STREQ(Call(MakeArray({}).get(), "join", {S(",")})->AsText(nullptr), "");
}

TEST_F(ArrayMethods, SortOnAProperty) {
    Held<CArray> a(new CArray(true));
    const char* names[] = {"b", "c", "a"};
    // Chosen so that text and number order differ. As text they run 1, 10, 2, giving a,b,c; as
    // numbers from the highest they run 10, 2, 1, giving b,c,a.
    const double sizes[] = {10, 2, 1};
    for (int i = 0; i < 3; ++i) {
        CObject* o = Named(names[i]);
        o->SetPropertyUnit("size", N(sizes[i]), 0, nullptr);
        a->AddUnit(o, -1, kItemParent);
    }
    Call(a.get(), "sortOn", {S("size")});
    EXPECT_EQ(Names(a.get()), "a,b,c");
    Call(a.get(), "sortOn", {S("size"), I(16 | 2)});
    EXPECT_EQ(Names(a.get()), "b,c,a");
}

// CR LF counts as one break, and a lone CR or LF as one each. Two breaks in a row leave an empty
// item between them, and the last line is kept without a break after it.
TEST_F(ArrayMethods, TextListsReadEveryKindOfLineBreak) {
    std::string path = TempPath("list.txt");
    WriteBytes(path, std::string("one\r\ntwo\rthree\n\nfive\r\n\r\nseven"));
    Held<CArray> a = MakeArray({});
    Call(a.get(), "importTextList", {S(path.c_str())});
    EXPECT_EQ(Texts(a.get()), "one,two,three,,five,,seven");
    // A break at the very end closes the last line and adds no empty item.
    WriteBytes(path, std::string("a\nb\n"));
    Held<CArray> b = MakeArray({});
    Call(b.get(), "importTextList", {S(path.c_str())});
    EXPECT_EQ(Texts(b.get()), "a,b");
}

TEST_F(ArrayMethods, TextListsWriteCrLfAndReportFailures) {
    std::string path = TempPath("out.txt");
    // The empty text comes last to show that it is written as a bare CR LF and read back as a
    // third item, hence the trailing comma in the expected text.
    Held<CArray> a = MakeArray({S("a"), N(2), S("")});
    Call(a.get(), "exportTextList", {S(path.c_str())});
    EXPECT_EQ(ReadBytes(path), "a\r\n2\r\n\r\n");
    Held<CArray> back = MakeArray({});
    Call(back.get(), "importTextList", {S(path.c_str())});
    EXPECT_EQ(Texts(back.get()), "a,2,");

    ErrorSink sink;
    std::string missingFolder = TempPath("no-such-folder/out.txt");
    Call(a.get(), "exportTextList", {S(missingFolder.c_str())});
    ASSERT_FALSE(sink.Texts().empty());
    // rfind with position 0 tests the start only, leaving the rest of the message free. The ASSERT
    // above makes sure there is a message to look at.
    EXPECT_EQ(sink.Last().rfind("Cannot create file: ", 0), 0u) << sink.Last();
    // Without this the export's message would satisfy the check on the import.
    sink.Clear();
    Held<CArray> c = MakeArray({});
    Call(c.get(), "importTextList", {S(missingFolder.c_str())});
    EXPECT_FALSE(sink.Texts().empty());
    EXPECT_EQ(c->Count(), 0);
}

// The cast is unchecked: the item must be an object, and callers assert the row count before they
// index.
CObject* Row(CArray* a, int32_t i) { return static_cast<CObject*>(a->ItemAt(i)); }
// Uses the property at once, so name must be one the row has. The text is copied into a string for
// the comparison.
std::string Prop(CObject* o, const char* name) { return o->GetProperty(name, nullptr)->AsText(nullptr); }

// The first line names the properties and each line below it becomes one object. TRUE and false
// turn into booleans whatever their case, while maybe stays text. Quotes keep the comma of y, z
// inside one field.
TEST_F(ArrayMethods, TablesReadRowsOfNamedValues) {
    std::string path = TempPath("table.csv");
    WriteBytes(path, "name,ok\r\nx,TRUE\r\n\"y, z\",false\r\nw,maybe");
    Held<CArray> a = MakeArray({});
    Call(a.get(), "importTextTable", {S(path.c_str())});
    ASSERT_EQ(a->Count(), 3);
    EXPECT_EQ(Prop(Row(a.get(), 0), "name"), "x");
    CUnit* ok = Row(a.get(), 0)->GetProperty("ok", nullptr);
    EXPECT_TRUE(ok->IsBoolean());
    EXPECT_TRUE(ok->AsBoolean(nullptr));
    EXPECT_EQ(Prop(Row(a.get(), 1), "name"), "y, z");
    EXPECT_TRUE(Row(a.get(), 1)->GetProperty("ok", nullptr)->IsBoolean());
    // The last row has no line break after it and is kept.
    EXPECT_STREQ(Row(a.get(), 2)->GetProperty("ok", nullptr)->AsText(nullptr), "maybe");
}

// Three fields do not fit two columns, so reading stops there: the row x before it is kept and the
// good line after it is never added. The bad line is third in the file and second below the
// header, and the message says 2.
TEST_F(ArrayMethods, TableLineWithTooManyFieldsEndsTheImport) {
    std::string path = TempPath("bad.csv");
    WriteBytes(path, "name,ok\nx,TRUE\na,b,c\nlater,true\n");
    ErrorSink sink;
    Held<CArray> a = MakeArray({});
    Call(a.get(), "importTextTable", {S(path.c_str())});
    EXPECT_EQ(sink.Last(), "Cannot read line 2 of table " + path);
    ASSERT_EQ(a->Count(), 1);
    EXPECT_EQ(Prop(Row(a.get(), 0), "name"), "x");
}

TEST_F(ArrayMethods, TableWrittenByPythonCsvInterop) {
    // The script is run with this exact interpreter path, so the test is skipped where it cannot
    // be executed.
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    std::string path = TempPath("python.csv");
    std::string script = TempPath("write_csv.py");
    // Python's csv writer quotes fields holding commas, quotes or line breaks and doubles inner
    // quotes. The doubled backslash reaches Python as an escape, so the file gets a real line
    // break inside a field.
    WriteBytes(script,
               "import csv, sys\n"
               "with open(sys.argv[1], 'w', newline='') as f:\n"
               "    w = csv.writer(f)\n"
               "    w.writerow(['name', 'price', 'note', 'active'])\n"
               "    w.writerow(['lamp', 12.5, 'plain', True])\n"
               "    w.writerow(['desk, oak', 120, 'says \"hi\"', False])\n"
               "    w.writerow(['shelf', '', 'two\\nlines', 'true'])\n");
    std::string command = "/usr/bin/python3 " + script + " " + path;
    ASSERT_EQ(std::system(command.c_str()), 0);
    ErrorSink sink;
    Held<CArray> a = MakeArray({});
    Call(a.get(), "importTextTable", {S(path.c_str())});
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    // Three rows, although the break inside the quoted note spreads the last one over two lines of
    // the file.
    ASSERT_EQ(a->Count(), 3);
    EXPECT_EQ(Prop(Row(a.get(), 0), "name"), "lamp");
    EXPECT_STREQ(Row(a.get(), 0)->GetProperty("price", nullptr)->AsText(nullptr), "12.5");
    EXPECT_TRUE(Row(a.get(), 0)->GetProperty("active", nullptr)->AsBoolean(nullptr));
    EXPECT_EQ(Prop(Row(a.get(), 1), "name"), "desk, oak");
    EXPECT_STREQ(Row(a.get(), 1)->GetProperty("note", nullptr)->AsText(nullptr), "says \"hi\"");
    EXPECT_FALSE(Row(a.get(), 1)->GetProperty("active", nullptr)->AsBoolean(nullptr));
    // An empty field gives a property with empty text, not a missing one.
    EXPECT_STREQ(Row(a.get(), 2)->GetProperty("price", nullptr)->AsText(nullptr), "");
    EXPECT_STREQ(Row(a.get(), 2)->GetProperty("note", nullptr)->AsText(nullptr), "two\nlines");
}

TEST_F(ArrayMethods, ClearRecordsUndoAndDropsTheSelection) {
    Held<CArray> a = Strings({"a", "b"});
    // Gives clear a selected item to drop; otherwise the zero count below would prove nothing.
    AddToSelection(a.get(), a->ItemAt(0), false);
    Call(a.get(), "clear");
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(SelectionCount(), 0);
    EXPECT_TRUE(a->Undo());
    EXPECT_EQ(Texts(a.get()), "a,b");
}

}  // namespace
