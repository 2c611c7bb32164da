// Value units: pools and factories, the conversion, assignment and comparison tables, the + operator,
// String items and literals, and the range constants of the number classes.
#include "values/value_units.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "core/pool_alloc.h"
#include "object/script_context.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace {

// Strips newlines from the end only, so "ab\n\n" gives "ab". The empty() test must come first,
// because back() on an empty string is undefined and a text made up of newlines shrinks to
// nothing.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Fifteen significant digits print 4294967295 in full, where plain %g would give 4.29497e+09.
// Whole values get no decimal point, so the tables can expect "12" or "-75".
std::string NumberText(double x) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.15g", x);
    return buffer;
}

using Maker = std::function<CUnit*()>;

// A maker holds the value and builds nothing until it is called, so filling a table takes no units
// from the pools. Each call yields a new unit that the caller has to drop with Done.
Maker Number(double v) { return [v] { return NewNumberUnit(v); }; }
Maker Integer(int32_t v) { return [v] { return NewIntegerUnit(v); }; }
Maker Unsigned(uint32_t v) { return [v] { return NewUnsignedUnit(v); }; }
Maker Boolean(bool v) { return [v] { return NewBooleanUnit(v); }; }
// Captures the pointer, not the characters, so the text must outlive the maker. The string
// literals in the tables do.
Maker Text(const char* v) { return [v] { return NewStringUnit(v); }; }
// This maker and the next two hand out one shared unit at every call, so a row with Null() on both
// sides compares a unit with itself.
Maker Null() { return [] { return GetNullUnit(); }; }
Maker Undefined() { return [] { return GetUndefinedUnit(); }; }
Maker NaN() { return [] { return GetNaNUnit(); }; }

// Drops a unit made by a test case (shared units are left alone by RecycleUnit).
void Done(CUnit* unit) { RecycleUnit(unit); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conversions: what a unit of each class answers, with the messages of the classes that cannot.

TEST(ScalarValues, ConversionTable) {
    // Selects the one member that a row calls. Whatever type it returns is turned into text, so a
    // single expected column serves the seven operations.
    enum Op { kNumber, kInteger, kUnsigned, kBoolean, kText, kLength, kLiteral };
    struct Case {
        const char* label;
        Maker make;
        Op op;
        const char* expected;
        const char* error;  // the reported message, or null
    };
    // Rows worth knowing before changing a conversion: integers cut toward zero (-3.9 gives -3),
    // and unsigned keeps the value modulo 2^32 (4294967301 - 4294967296 = 5). Number 0 is false
    // but the string "0" is true, since for strings the empty text and "false" are the false ones
    // here. Lengths count bytes, so the two-byte UTF-8 letter in the six-byte string counts twice.
    // In the escapes row the g after \x01 is not a hex digit, so it ends the escape.
    const Case cases[] = {
        {"one third as text", Number(1.0 / 3), kText, "0.3333333", nullptr},
        {"0.1 as text", Number(0.1), kText, "0.1", nullptr},
        {"12.5 length", Number(12.5), kLength, "4", nullptr},
        {"-3.9 as integer", Number(-3.9), kInteger, "-3", nullptr},
        {"3.9 as integer", Number(3.9), kInteger, "3", nullptr},
        {"-1 as unsigned keeps the low bits", Number(-1), kUnsigned, "4294967295", nullptr},
        {"2^32 + 5 as unsigned", Number(4294967301.0), kUnsigned, "5", nullptr},
        {"NaN double as integer", Number(std::nan("")), kInteger, "-2147483648", nullptr},
        {"number 0 is false", Number(0), kBoolean, "false", nullptr},
        {"number 0.5 is true", Number(0.5), kBoolean, "true", nullptr},
        {"number literal", Number(2.5), kLiteral, "2.5", nullptr},
        {"integer text", Integer(-42), kText, "-42", nullptr},
        {"integer length", Integer(-42), kLength, "3", nullptr},
        {"integer as unsigned", Integer(-1), kUnsigned, "4294967295", nullptr},
        {"unsigned max text", Unsigned(4294967295u), kText, "4294967295", nullptr},
        {"unsigned max number", Unsigned(4294967295u), kNumber, "4294967295", nullptr},
        {"unsigned max literal", Unsigned(4294967295u), kLiteral, "0xFFFFFFFF", nullptr},
        {"unsigned literal", Unsigned(255), kLiteral, "0xFF", nullptr},
        {"unsigned as integer", Unsigned(4294967295u), kInteger, "-1", nullptr},
        {"string 12abc as number", Text("12abc"), kNumber, "12", nullptr},
        {"string abc as number", Text("abc"), kNumber, "0", nullptr},
        {"string with blanks and sign", Text("  -7.5e1x"), kNumber, "-75", nullptr},
        {"string 12abc as integer", Text("12abc"), kInteger, "12", nullptr},
        {"string 4294967295 as unsigned", Text("4294967295"), kUnsigned, "4294967295", nullptr},
        {"string false is false", Text("false"), kBoolean, "false", nullptr},
        {"string 0 is true", Text("0"), kBoolean, "true", nullptr},
        {"empty string is false", Text(""), kBoolean, "false", nullptr},
        {"string length in bytes", Text("h\xC3\xA9llo"), kLength, "6", nullptr},
        {"string literal escapes", Text("a\"b\\c\nd\re\tf\x01g"), kLiteral,
         "\"a\\\"b\\\\c\\nd\\re\\tf\\x01g\"", nullptr},
        {"boolean text", Boolean(true), kText, "true", nullptr},
        {"boolean number", Boolean(true), kNumber, "1", nullptr},
        {"boolean length", Boolean(true), kLength, "0", "Boolean:'Boolean' does not have a length"},
        {"null text", Null(), kText, "null", nullptr},
        {"undefined text", Undefined(), kText, "undefined", nullptr},
        {"nan text", NaN(), kText, "NaN", nullptr},
        {"null is false", Null(), kBoolean, "false", nullptr},
        {"nan is false", NaN(), kBoolean, "false", nullptr},
        {"null number", Null(), kNumber, "0", "Null cannot be converted to a number"},
        {"undefined integer", Undefined(), kInteger, "0", "Undefined variable cannot be converted to a number"},
        {"nan number", NaN(), kNumber, "0", "NaN cannot be converted to a number"},
        {"null length", Null(), kLength, "0", "Null:'Null' does not have a length"},
    };
    for (const Case& c : cases) {
        // A new sink for each row, created before the unit, so the checks below see what this row
        // reported and nothing from earlier rows.
        ErrorSink sink;
        CUnit* unit = c.make();
        std::string got;
        // There is no default branch: an Op added without a case here leaves got empty, and its
        // row then fails unless it expects an empty text.
        switch (c.op) {
            case kNumber: got = NumberText(unit->AsNumber(nullptr)); break;
            case kInteger: got = std::to_string(unit->AsInteger(nullptr)); break;
            case kUnsigned: got = std::to_string(unit->AsUnsigned(nullptr)); break;
            case kBoolean: got = unit->AsBoolean(nullptr) ? "true" : "false"; break;
            // Copying into got matters, because the comparison must not depend on memory the unit
            // may own.
            case kText: got = unit->AsText(nullptr); break;
            case kLength: got = std::to_string(unit->Length(nullptr)); break;
            case kLiteral: got = unit->AsLiteral(); break;
        }
        // EXPECT rather than ASSERT, so that a failing row still reaches Done and the remaining
        // rows still run.
        EXPECT_EQ(got, c.expected) << c.label;
        if (c.error != nullptr) {
            // Comparing the whole list demands exactly one report with this text; a missing or a
            // second message fails too.
            EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.error}) << c.label;
        } else {
            // The streamed part is evaluated on failure alone, so Last() is not asked of an empty
            // sink.
            EXPECT_TRUE(sink.Empty()) << c.label << ": " << sink.Last();
        }
        Done(unit);
    }
}

// ---------------------------------------------------------------------------------------------
// Assignments: the value a unit of each class keeps after each kind of assignment.

TEST(ScalarValues, AssignmentTable) {
    // Each value names one assigning member. kNegate takes no operand, so its rows leave number at
    // 0 and text null.
    enum Op { kNumber, kInteger, kUnsigned, kBoolean, kText, kAppend, kNegate };
    struct Case {
        const char* label;
        Maker target;
        Op op;
        // Carries the operand of the number, integer, unsigned and boolean rows. A double holds
        // every 32-bit integer exactly, so 4294967295.0 loses nothing on the way.
        double number;
        const char* text;
        const char* expected;  // the target's text form afterwards
        const char* error;
    };
    // Appending to a numeric unit works on its decimal text, which is then read back: 12 with "3"
    // becomes 123, and unsigned 4 with "2" becomes 42. Negative values assigned to an unsigned
    // wrap, so -5 gives 4294967296 - 5 = 4294967291. MakeNegative forces the sign instead of
    // flipping it: 2.5 and -2.5 both end as -2.5. Rows with a message also expect the target to
    // keep its former text.
    const Case cases[] = {
        {"3.9 to integer", Integer(0), kNumber, 3.9, nullptr, "3", nullptr},
        {"-3.9 to integer", Integer(0), kNumber, -3.9, nullptr, "-3", nullptr},
        {"-1 to unsigned", Unsigned(0), kNumber, -1, nullptr, "4294967295", nullptr},
        {"number to string", Text(""), kNumber, 1.0 / 3, nullptr, "0.3333333", nullptr},
        {"number to boolean", Boolean(false), kNumber, 0.25, nullptr, "true", nullptr},
        {"integer -5 to unsigned", Unsigned(0), kInteger, -5, nullptr, "4294967291", nullptr},
        {"integer to string", Text(""), kInteger, -17, nullptr, "-17", nullptr},
        {"unsigned to number", Number(0), kUnsigned, 4294967295.0, nullptr, "4.294967e9", nullptr},
        {"unsigned to string", Text(""), kUnsigned, 4294967295.0, nullptr, "4294967295", nullptr},
        {"unsigned to integer", Integer(0), kUnsigned, 4294967295.0, nullptr, "-1", nullptr},
        {"boolean to number", Number(5), kBoolean, 1, nullptr, "1", nullptr},
        {"boolean to string", Text(""), kBoolean, 0, nullptr, "false", nullptr},
        {"12abc to number", Number(0), kText, 0, "12abc", "12", nullptr},
        {"abc to number", Number(7), kText, 0, "abc", "0", nullptr},
        {"12abc to integer", Integer(0), kText, 0, "12abc", "12", nullptr},
        {"text to unsigned keeps the bits", Unsigned(0), kText, 0, "-1", "4294967295", nullptr},
        {"text to string", Text("x"), kText, 0, "new", "new", nullptr},
        {"text to boolean", Boolean(true), kText, 0, "true", "true",
         "Boolean:'Boolean' cannot be assigned a string"},
        {"append 3 to number 12", Number(12), kAppend, 0, "3", "123", nullptr},
        {"append 3 to integer 12", Integer(12), kAppend, 0, "3", "123", nullptr},
        {"append to unsigned", Unsigned(4), kAppend, 0, "2", "42", nullptr},
        {"append to string", Text("ab"), kAppend, 0, "cd", "abcd", nullptr},
        {"append to boolean", Boolean(true), kAppend, 0, "x", "true",
         "{Boolean}Boolean cannot be converted to a string"},
        {"negate number", Number(2.5), kNegate, 0, nullptr, "-2.5", nullptr},
        {"negate negative number", Number(-2.5), kNegate, 0, nullptr, "-2.5", nullptr},
        {"negate integer", Integer(4), kNegate, 0, nullptr, "-4", nullptr},
        {"negate unsigned does nothing", Unsigned(4), kNegate, 0, nullptr, "4", nullptr},
        {"number to null", Null(), kNumber, 1, nullptr, "null", "Null:'Null' cannot be assigned a number"},
        {"boolean to undefined", Undefined(), kBoolean, 1, nullptr, "undefined",
         "Undefined variable:'Undefined variable' cannot be assigned a boolean"},
        {"integer to nan", NaN(), kInteger, 1, nullptr, "NaN", "NaN:'NaN' cannot be assigned a number"},
    };
    for (const Case& c : cases) {
        ErrorSink sink;
        CUnit* unit = c.target();
        switch (c.op) {
            case kNumber: unit->AssignNumber(c.number, nullptr); break;
            // The cast needs a value that fits int32_t, since converting an out-of-range double is
            // undefined. The rows use -5, -17 and 1.
            case kInteger: unit->AssignInteger(static_cast<int32_t>(c.number), nullptr); break;
            // For the same reason unsigned rows must hold a value from 0 to 4294967295. Wrapping
            // of negatives is tested through kNumber and kInteger, where the unit does the
            // conversion.
            case kUnsigned: unit->AssignUnsigned(static_cast<uint32_t>(c.number), nullptr); break;
            // Any nonzero number stands for true, so the rows write 1 or 0.
            case kBoolean: unit->AssignBoolean(c.number != 0, nullptr); break;
            case kText: unit->AssignText(c.text, nullptr); break;
            case kAppend: unit->AppendText(c.text, nullptr); break;
            case kNegate: unit->MakeNegative(); break;
        }
        // The result is read through AsText for every class, so the expected column holds
        // formatted text: the unsigned maximum stored in a Number shows as 4.294967e9.
        EXPECT_EQ(std::string(unit->AsText(nullptr)), c.expected) << c.label;
        if (c.error != nullptr) {
            EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.error}) << c.label;
        } else {
            EXPECT_TRUE(sink.Empty()) << c.label << ": " << sink.Last();
        }
        Done(unit);
    }
}

// AssignFrom: strict targets take only sources of a matching kind; not strict, anything.
TEST(ScalarValues, AssignFromTable) {
    // taken is the return value of AssignFrom, while expected is the target's text afterwards. A
    // refused row therefore lists the old value.
    struct Case {
        const char* label;
        Maker target;
        Maker source;
        bool strict;
        bool taken;
        const char* expected;
    };
    // Strict does not mean the same class: a Number takes a Boolean, and an Integer takes the
    // Number 7.9 and cuts it to 7. What strict refuses here is a String for a Number or Boolean, a
    // Number for a String, and null for a Number. An Unsigned given -2 holds 4294967296 - 2 =
    // 4294967294.
    const Case cases[] = {
        {"number from string, lenient", Number(1), Text("2.5"), false, true, "2.5"},
        {"number from string, strict", Number(1), Text("2.5"), true, false, "1"},
        {"number from boolean, strict", Number(1), Boolean(true), true, true, "1"},
        {"integer from number, strict", Integer(0), Number(7.9), true, true, "7"},
        {"unsigned from integer, strict", Unsigned(0), Integer(-2), true, true, "4294967294"},
        {"boolean from string, strict", Boolean(false), Text("x"), true, false, "false"},
        {"boolean from string, lenient", Boolean(false), Text("x"), false, true, "true"},
        {"string from number, strict", Text("a"), Number(3), true, false, "a"},
        {"string from number, lenient", Text("a"), Number(3), false, true, "3"},
        {"string from string, strict", Text("a"), Text("b"), true, true, "b"},
        {"number from null, strict", Number(4), Null(), true, false, "4"},
    };
    for (const Case& c : cases) {
        CUnit* target = c.target();
        CUnit* source = c.source();
        // Must run before the text check below, which reads what this call left in the target.
        // Refusal is judged by the return value; reported messages are not examined in this test.
        EXPECT_EQ(target->AssignFrom(source, c.strict, nullptr), c.taken) << c.label;
        EXPECT_EQ(std::string(target->AsText(nullptr)), c.expected) << c.label;
        Done(target);
        // The source is still the test's to drop, whether or not the assignment was taken. For the
        // null source this changes nothing, as that unit is shared.
        Done(source);
    }
}

// ---------------------------------------------------------------------------------------------
// Comparisons and the + operator

TEST(ScalarValues, ComparisonTable) {
    // Both kinds of equality are checked on the same ordered pair. The sides are not
    // interchangeable, so swapping left and right makes a different case.
    struct Case {
        const char* label;
        Maker left;
        Maker right;
        bool equal;
        bool strictlyEqual;
    };
    // The left side decides how a pair is compared: number 3 equals the string "3.0", which reads
    // as 3, but the string "3.0" does not equal number 3, whose text is "3". Likewise true equals
    // "1", yet "1" does not equal true. Strict equality still lets Number, Integer, Unsigned and
    // Boolean match each other by value, and it rejects the pairs of a string with a number or
    // boolean. Two doubles that are not numbers differ, while the shared NaN unit equals itself.
    const Case cases[] = {
        {"null, undefined", Null(), Undefined(), true, false},
        {"undefined, null", Undefined(), Null(), true, false},
        {"null, null", Null(), Null(), true, true},
        {"nan, nan (one shared unit)", NaN(), NaN(), true, true},
        {"two not-a-number doubles", Number(std::nan("")), Number(std::nan("")), false, false},
        {"number 3, integer 3", Number(3), Integer(3), true, true},
        {"number 3, string 3", Number(3), Text("3"), true, false},
        {"number 3, string 3.0", Number(3), Text("3.0"), true, false},
        {"string 3.0, number 3", Text("3.0"), Number(3), false, false},
        {"string 3, number 3", Text("3"), Number(3), true, false},
        {"number 1, boolean true", Number(1), Boolean(true), true, true},
        {"number 0, null", Number(0), Null(), false, false},
        {"integer -1, unsigned max", Integer(-1), Unsigned(4294967295u), true, true},
        {"unsigned max, number -1", Unsigned(4294967295u), Number(-1), true, true},
        {"boolean true, string true", Boolean(true), Text("true"), true, false},
        {"string true, boolean true", Text("true"), Boolean(true), true, false},
        {"string 1, boolean true", Text("1"), Boolean(true), false, false},
        {"boolean true, string 1", Boolean(true), Text("1"), true, false},
        {"strings are case-sensitive", Text("a"), Text("A"), false, false},
        {"equal strings", Text("abc"), Text("abc"), true, true},
        {"string null, null", Text("null"), Null(), false, false},
        {"null, number 0", Null(), Number(0), false, false},
    };
    for (const Case& c : cases) {
        CUnit* left = c.left();
        CUnit* right = c.right();
        // Integer -1 and the unsigned maximum pass here because both have the same 32 bits.
        EXPECT_EQ(UnitsEqual(left, right), c.equal) << c.label;
        EXPECT_EQ(UnitsStrictlyEqual(left, right), c.strictlyEqual) << c.label;
        // In the rows with one shared unit on both sides, left and right are the same pointer.
        // Dropping it twice is harmless because shared units are left alone.
        Done(left);
        Done(right);
    }
}

// The class name is checked beside the text, since "3" alone would not tell an Integer sum from a
// Number sum.
TEST(ScalarValues, PlusOperatorTable) {
    struct Case {
        const char* label;
        Maker left;
        Maker right;
        const char* className;
        const char* text;
    };
    // A String on either side means joining texts, so "1" + 2 and 1 + "2" both give "12", and null
    // joins as "null". Without a string, two integers give an Integer and a Number on either side
    // gives a Number (0.5 + true = 1.5). Two Unsigned units also add up to an Integer. Integer
    // sums wrap: 2147483647 + 1 gives -2147483648.
    const Case cases[] = {
        {"string 1 + number 2", Text("1"), Number(2), "String", "12"},
        {"number 1 + string 2", Number(1), Text("2"), "String", "12"},
        {"integer 1 + integer 2", Integer(1), Integer(2), "Integer", "3"},
        {"integer 1 + number 2", Integer(1), Number(2), "Number", "3"},
        {"unsigned + unsigned", Unsigned(1), Unsigned(2), "Integer", "3"},
        {"integer wraps", Integer(2147483647), Integer(1), "Integer", "-2147483648"},
        {"number + boolean", Number(0.5), Boolean(true), "Number", "1.5"},
        {"string + null", Text("a"), Null(), "String", "anull"},
        {"undefined + string", Undefined(), Text("b"), "String", "undefinedb"},
    };
    for (const Case& c : cases) {
        ErrorSink sink;
        CUnit* left = c.left();
        CUnit* right = c.right();
        // The operands stay with the caller: AddUnits returns a separate unit, and the three are
        // dropped one by one below.
        CUnit* sum = AddUnits(left, right);
        EXPECT_STREQ(sum->GetClassName(), c.className) << c.label;
        EXPECT_EQ(std::string(sum->AsText(nullptr)), c.text) << c.label;
        // A count of 0 means that nobody holds the sum yet, so the caller either adds a reference
        // or recycles it directly.
        EXPECT_EQ(sum->refCount, 0) << c.label;
        EXPECT_TRUE(sink.Empty()) << c.label << ": " << sink.Last();
        Done(sum);
        Done(left);
        Done(right);
    }
}

// ---------------------------------------------------------------------------------------------
// Class tests, clones, constants, String members and input fields

TEST(ScalarValues, ClassTests) {
    CUnit* n = NewNumberUnit(1);
    CUnit* i = NewIntegerUnit(1);
    CUnit* u = NewUnsignedUnit(1);
    // Declared as CUnit* although the factory returns a CStringUnit*. The braced lists in the
    // loops below need one common element type, or the range for does not compile.
    CUnit* s = NewStringUnit("5");
    CUnit* b = NewBooleanUnit(true);
    for (CUnit* unit : {n, i, u, s, b}) {
        EXPECT_TRUE(unit->IsSimpleValue()) << unit->GetClassName();
        EXPECT_TRUE(unit->IsValueType()) << unit->GetClassName();
        EXPECT_FALSE(unit->IsObject()) << unit->GetClassName();
    }
    EXPECT_TRUE(n->IsNumeric() && i->IsNumeric());
    // Unsigned is integral but not numeric in the sense of IsNumeric, so code that wants every
    // number class cannot rely on that test alone.
    EXPECT_FALSE(u->IsNumeric() || s->IsNumeric() || b->IsNumeric());
    EXPECT_TRUE(i->IsIntegral() && u->IsIntegral());
    EXPECT_FALSE(n->IsIntegral());
    // With true the class decides: a Boolean passes and a String does not. With false the text
    // counts as well, so "5" passes here and "x5" fails below.
    EXPECT_TRUE(b->IsNumberCompatible(true));
    EXPECT_FALSE(s->IsNumberCompatible(true));
    EXPECT_TRUE(s->IsNumberCompatible(false));
    // Changes the same unit from "5" to "x5", so the strict and lenient checks on "5" have to stay
    // above this line.
    s->AssignText("x5", nullptr);
    EXPECT_FALSE(s->IsNumberCompatible(false));
    EXPECT_TRUE(GetNullUnit()->IsNullOrUndefined() && GetUndefinedUnit()->IsShared());
    // NaN is shared like null and undefined but does not belong with them, so a null check does
    // not catch it.
    EXPECT_FALSE(GetNaNUnit()->IsNullOrUndefined());
    // The type ids are written as plain numbers so that renumbering a class fails here, even if
    // the code and its constants change together.
    EXPECT_EQ(n->GetTypeId(), 3);
    EXPECT_EQ(s->GetTypeId(), 6);
    EXPECT_STREQ(GetUndefinedUnit()->GetClassName(), "Undefined variable");
    EXPECT_EQ(GetMathUnit()->GetTypeId(), 192);
    // IsA accepts the unit's own id 3 and also 1, but not 4, another id that has a pool of its
    // own.
    EXPECT_TRUE(n->IsA(1) && n->IsA(3) && !n->IsA(4));
    for (CUnit* unit : {n, i, u, s, b}) Done(unit);
}

// Cloning a value gives a separate unit with no references, while cloning a shared unit gives that
// same unit back. The last part covers Convert, which leaves the unit it is called on untouched as
// a unit of its own.
TEST(ScalarValues, ClonesAreNewUnitsWithTheSameValue) {
    CStringUnit* s = NewStringUnit("text");
    CUnit* copy = s->Clone(58);
    EXPECT_NE(copy, s);
    EXPECT_STREQ(copy->AsText(nullptr), "text");
    CUnit* number = NewNumberUnit(2.5);
    CUnit* numberCopy = number->Clone(58);
    EXPECT_NE(numberCopy, number);
    EXPECT_EQ(numberCopy->AsNumber(nullptr), 2.5);
    Done(numberCopy);
    Done(number);
    // Nothing holds the copy yet, so Done can recycle it without a release first.
    EXPECT_EQ(copy->refCount, 0);
    // Identity is tested, not equality: code that compares against the shared pointer keeps
    // working after a clone. The argument makes no difference here, 58 or 1.
    EXPECT_EQ(GetNullUnit()->Clone(58), GetNullUnit());
    EXPECT_EQ(GetNaNUnit()->Clone(1), GetNaNUnit());
    // The class called as a function: Number("12abc").
    CUnit* prototype = NewNumberUnit(0);
    // The string is reused as the source of the conversion. Its leading number is read and the
    // rest ignored, so "12abc" gives 12.
    s->AssignText("12abc", nullptr);
    CUnit* converted = prototype->Convert(s, nullptr);
    EXPECT_NE(converted, prototype);
    EXPECT_EQ(converted->AsNumber(nullptr), 12);
    Done(converted);
    Done(prototype);
    Done(copy);
    Done(s);
}

// An empty String cloned (also into a recycled unit that held a text and keeps its block) is empty;
// each editing member then writes into the copy alone: the original, another
// empty string and the empty text all strings share stay empty.
TEST(ScalarValues, EmptyStringCloneEditsAlone) {
    // apply receives the CString itself, not the unit, so each edit runs directly on the text
    // member of the copy.
    struct Edit {
        const char* what;
        std::function<void(CString&)> apply;
        const char* expected;
    };
    // Every edit starts from the empty text. The buffer row copies three bytes and no terminator,
    // so "pqr" also requires that GetBuffer(3) leaves a zero behind them. The upper row expects
    // "k" and not " k": AppendSpace adds nothing to an empty text.
    const Edit edits[] = {
        {"assign", [](CString& t) { t = "abc"; }, "abc"},
        {"append", [](CString& t) { t += "ab"; }, "ab"},
        {"append char", [](CString& t) { t += 'z'; }, "z"},
        {"append int", [](CString& t) { t.AppendInt(42); }, "42"},
        {"insert", [](CString& t) { t.Insert(0, 2, "xy"); }, "xy"},
        {"buffer", [](CString& t) { std::memcpy(t.GetBuffer(3), "pqr", 3); }, "pqr"},
        {"truncate then append", [](CString& t) { t.Truncate(0); t.AppendBytes(1, "q"); }, "q"},
        {"upper", [](CString& t) { t.MakeUpper(); t.AppendSpace(); t += "k"; }, "k"},
    };
    // The first pass clones without preparing the pool; the second puts a String that held a text
    // into the pool just before the clone.
    for (bool recycled : {false, true}) {
        for (const Edit& e : edits) {
            // Adds the edit and the pass to every failure in this scope, since the checks
            // themselves carry no label.
            SCOPED_TRACE(std::string(e.what) + (recycled ? " recycled" : " new"));
            // Has to be made before the recycling below. The pool hands out the last returned unit
            // first, so a later call would give the recycled unit to the original instead of to
            // the copy.
            CStringUnit* original = NewStringUnit();
            // A recycled String keeps its small block for the copy.
            if (recycled) RecycleUnit(NewStringUnit("a text held before"));
            auto* copy = static_cast<CStringUnit*>(original->Clone(58));
            // Length and characters are checked before the edit, so text left over from the
            // recycled unit is not mistaken for a result of the edit.
            EXPECT_EQ(copy->text.length, 0);
            EXPECT_STREQ(copy->text.data, "");
            e.apply(copy->text);
            EXPECT_STREQ(copy->text.data, e.expected);
            // Fails if the copy still shared its characters with the original when the edit wrote
            // to them.
            EXPECT_STREQ(original->text.data, "");
            // A string created after the edit shows whether the write went into the empty text
            // that such strings share.
            CString other;
            EXPECT_STREQ(other.data, "");
            Done(copy);
            Done(original);
        }
    }
}

TEST(ScalarValues, RangeConstants) {
    ErrorSink sink;
    CUnit* n = NewNumberUnit(0);
    CUnit* i = NewIntegerUnit(0);
    CUnit* u = NewUnsignedUnit(0);
    // The constants are read from an ordinary instance, whose own value of 0 plays no part. Each
    // numeric constant comes back as a unit that the test must drop.
    CUnit* v = u->GetProperty("MAX_VALUE", nullptr);
    EXPECT_STREQ(v->GetClassName(), "Unsigned");
    EXPECT_EQ(v->AsUnsigned(nullptr), 4294967295u);
    Done(v);
    v = i->GetProperty("MAX_VALUE", nullptr);
    EXPECT_STREQ(v->GetClassName(), "Integer");
    EXPECT_EQ(v->AsInteger(nullptr), 2147483647);
    Done(v);
    v = i->GetProperty("MIN_VALUE", nullptr);
    EXPECT_EQ(v->AsInteger(nullptr), INT32_MIN);
    Done(v);
    v = n->GetProperty("MIN_VALUE", nullptr);
    // For Number this is the smallest positive normal double, close to zero, while Integer's
    // MIN_VALUE is the most negative integer.
    EXPECT_EQ(v->AsNumber(nullptr), 2.2250738585072014e-308);
    Done(v);
    // Both infinities answer with the shared NaN unit, so the results are compared by pointer and
    // need no Done.
    EXPECT_EQ(n->GetProperty("NEGATIVE_INFINITY", nullptr), GetNaNUnit());
    EXPECT_EQ(n->GetProperty("POSITIVE_INFINITY", nullptr), GetNaNUnit());
    // Must stand before the failing lookup below; it shows that none of the constants above, the
    // infinities included, reported anything.
    EXPECT_TRUE(sink.Empty());
    // Names are case-sensitive; a missing one is reported without a context.
    EXPECT_EQ(n->GetProperty("max_value", nullptr), GetNullUnit());
    EXPECT_EQ(sink.Last(), "'max_value' is not a property of Number:'Number'");
    for (CUnit* unit : {n, i, u}) Done(unit);
}

TEST(ScalarValues, StringMembers) {
    ErrorSink sink;
    CStringUnit* s = NewStringUnit("abc");
    CUnit* length = s->GetProperty("length", nullptr);
    // The length comes back as a unit of its own, not as a view of the string, and is dropped like
    // any other value.
    EXPECT_EQ(length->AsNumber(nullptr), 3);
    Done(length);
    CUnit* item = s->GetItem(0, nullptr);
    // An item is the character's code and not a one-letter string: 'a' is 97.
    EXPECT_EQ(item->AsNumber(nullptr), 97);
    Done(item);
    // The index of the length reads the terminating zero; one further is out of range.
    item = s->GetItem(3, nullptr);
    EXPECT_TRUE(item->IsNumber());
    EXPECT_EQ(item->AsNumber(nullptr), 0);
    Done(item);
    EXPECT_TRUE(sink.Empty());
    // A failed read returns the shared null unit, so there is nothing to drop.
    EXPECT_EQ(s->GetItem(4, nullptr), GetNullUnit());
    EXPECT_EQ(sink.Last(), "String 'abc' array index 4 out of range");
    EXPECT_EQ(s->GetItem(-1, nullptr), GetNullUnit());
    EXPECT_EQ(sink.Last(), "String 'abc' array index -1 out of range");
    // Writing has a tighter limit than reading: index 3 may be read as the terminating zero, but a
    // write there would destroy it. The index is reported even though the value passed is null.
    s->SetItem(3, GetNullUnit(), nullptr);
    EXPECT_EQ(sink.Last(), "String 'abc' array index 3 out of range");
    // One report each for reading 4, reading -1 and writing 3; the allowed read of index 3 added
    // none.
    EXPECT_EQ(sink.Texts().size(), 3u);
    // Writing stores the low 8 bits; reading gives the byte as a signed value.
    CUnit* value = NewNumberUnit(0x1E9);
    s->SetItem(1, value, nullptr);
    item = s->GetItem(1, nullptr);
    // 0x1E9 is 489, and its low 8 bits are 0xE9, or 233. As a signed byte that is 233 - 256 = -23.
    EXPECT_EQ(item->AsNumber(nullptr), -23);
    Done(item);
    Done(value);
    // The literal is split because a hex escape takes every hex digit that follows, and c is one.
    EXPECT_STREQ(s->text.data, "a\xE9" "c");
    Done(s);
}

// Each call appends to the same page, so the expected text is the three fields in call order. The
// input type follows the unit's class: text boxes of size 6 for the Number and 8 for the String,
// and a checkbox without the font tag for the Boolean.
TEST(ScalarValues, InputFields) {
    CString page;
    CUnit* n = NewNumberUnit(1);
    CUnit* s = NewStringUnit("x");
    CUnit* b = NewBooleanUnit(true);
    n->WriteValueField(page, "alpha");
    s->WriteValueField(page, "label");
    b->WriteValueField(page, "shown");
    EXPECT_STREQ(page.data,
                 "<font size=-2><input type=text size=6 name=\"alpha\"></font>"
                 "<font size=-2><input type=text size=8 name=\"label\"></font>"
                 "<input type=checkbox name=\"shown\">");
    for (CUnit* unit : {n, s, b}) Done(unit);
}

// Runs the refusal once without a context and once with one. Both report a message, and both texts
// say "undefined variable", even for the null unit.
TEST(ScalarValues, NullAndUndefinedRefuseProperties) {
    ErrorSink sink;
    CScriptContext ctx;
    CUnit* value = NewNumberUnit(1);
    // -1 is the answer of a refused assignment, and the value stays with the test, which drops it
    // at the end.
    EXPECT_EQ(GetNullUnit()->SetProperty("x", value, 0, nullptr), -1);
    EXPECT_EQ(GetUndefinedUnit()->SetProperty("y", value, 0, &ctx), -1);
    auto texts = sink.Texts();
    // ASSERT stops the test here if a message is missing, because the lines below index the list.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Cannot assign property 'x' to undefined variable");
    // The message that went through a context is compared without its trailing newlines; the one
    // above must match as it stands.
    EXPECT_EQ(Trimmed(texts[1]), "Cannot assign property 'y' to undefined variable");
    // Counts 1 and not 2, because just the second call was given this context.
    EXPECT_EQ(ctx.errorCount, 1);
    Done(value);
}

// ---------------------------------------------------------------------------------------------
// Pools

TEST(ValuePools, ReleasedUnitComesBackLastInFirstOut) {
    // Follows two units through the whole cycle: referenced, released into the pool, emptied, and
    // handed out again in reverse order.
    CUnit* a = NewNumberUnit(1);
    CUnit* b = NewNumberUnit(2);
    // New units start at a count of 0. With one reference each, the releases below drop the last
    // holder and send the units to the pool.
    AddReference(a);
    AddReference(b);
    // Taken after both units have left the pool and compared as a difference, because earlier
    // tests may have left units in it.
    int32_t pooled = UnitPool(kTypeNumber)->count;
    EXPECT_EQ(ReleaseReference(a), 0);
    // Reading a released unit works here because the pool keeps the object alive; -1 marks it as
    // pooled.
    EXPECT_EQ(a->refCount, -1);
    EXPECT_EQ(a->AsNumber(nullptr), 0);  // emptied on the way in
    EXPECT_EQ(ReleaseReference(b), 0);
    EXPECT_EQ(UnitPool(kTypeNumber)->count, pooled + 2);
    CNumberUnit* first = NewNumberUnit(7);
    CNumberUnit* second = NewNumberUnit(8);
    // b went in last and so comes out first. This order is exact only while nothing else takes or
    // returns Number units in between.
    EXPECT_EQ(first, b);
    EXPECT_EQ(second, a);
    // The factory must bring the count back from -1 to 0, or the next owner's reference would not
    // make it 1.
    EXPECT_EQ(first->refCount, 0);
    EXPECT_EQ(first->value, 7);
    Done(first);
    Done(second);
}

TEST(ValuePools, RecycledStringComesBackEmpty) {
    CStringUnit* s = NewStringUnit("left over");
    // The unit was never referenced, so it is recycled directly instead of through
    // ReleaseReference.
    RecycleUnit(s);
    CStringUnit* again = NewStringUnit();
    EXPECT_EQ(again, s);
    // The pool returns the same unit, so a text that had not been cleared would show up here as
    // "left over".
    EXPECT_STREQ(again->text.data, "");
    EXPECT_EQ(again->text.length, 0);
    Done(again);
}

TEST(ValuePools, OnlyPooledTypesHavePools) {
    // Covers ids with a pool, among them 3 for Number and 6 for String, the values checked in
    // ClassTests.
    for (int32_t type : {2, 3, 4, 5, 6, 7, 21, 29, 52, 58, 191, 193, 287})
        EXPECT_NE(UnitPool(type), nullptr) << type;
    // Ids without a pool must answer null, including 192, the id of the Math unit. 9999 and -1
    // check that ids off either end are turned down as well.
    for (int32_t type : {1, 10, 11, 12, 20, 28, 30, 192, 196, 220, 9999, -1})
        EXPECT_EQ(UnitPool(type), nullptr) << type;
    // These two pools are found by their own constants, which UnitPool accepts alongside type ids.
    EXPECT_NE(UnitPool(kPoolExpressionUnits), nullptr);
    EXPECT_NE(UnitPool(kPoolCommandUnits), nullptr);
}

TEST(ValuePools, UnitOfAnUnpooledTypeIsReportedAndKept) {
    // A local class with no pool behind it, made to reach the branch of RecycleUnit that has
    // nowhere to put a unit.
    struct Orphan : CUnit {
        const CUnitClass& Class() const override {
            // Static because Class returns a reference, which must stay valid after the call.
            static const CUnitClass cls = {77, "Orphan", nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                                           kDefaultDisplayColor, nullptr, nullptr};
            return cls;
        }
    };
    ErrorSink sink;
    auto* orphan = new Orphan();
    RecycleUnit(orphan);
    EXPECT_EQ(sink.Last(), "Unit 'Orphan' not recycled");
    // The count is set to -1 even though the unit went into no pool, so the mark says recycled,
    // not stored.
    EXPECT_EQ(orphan->refCount, -1);
    // RecycleUnit has not freed the object, so the test that created it with new deletes it.
    delete orphan;
}
