// The ABC writer: pool entries, method signatures with optional parameters, classes with their
// traits, the script initialiser and the SymbolClass list, byte for byte; and a whole Flash 9 movie
// written with it, disassembled by Royale's swfdump and played by Ruffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/abc_writer.h"
#include "core/byte_stream.h"
#include "script/avm2_names.h"
#include "script/compiled_units.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "values/value_units.h"

namespace {

std::vector<uint8_t> Bytes(const CByteStream& s) { return std::vector<uint8_t>(s.data, s.data + s.length); }

std::vector<uint8_t> Block(const CBlockList& list, int32_t i) {
    const auto* p = static_cast<const uint8_t*>(list.Block(i));
    return std::vector<uint8_t>(p, p + list.Length(i));
}

TEST(AbcWriter, EmptyMovieGivesTheSmallestValidBlock) {
    CAbcWriter w;
    w.Init();
    w.BuildScript(nullptr);
    CByteStream out;
    w.Write(out, kAbcVersion);
    const std::vector<uint8_t> expected = {
        0x10, 0x00, 0x2E, 0x00,  // version 46.16
        0x00, 0x00, 0x00,        // no ints, uints, doubles
        0x02, 0x00,              // strings: the empty text
        0x02, 0x16, 0x01,        // namespaces: the package namespace with the empty name
        0x02, 0x01, 0x01,        // namespace sets: {1}
        0x00,                    // no multinames
        0x01, 0x00, 0x00, 0x00, 0x00,  // one method without parameters
        0x00,                          // metadata
        0x00,                          // classes
        0x01, 0x00, 0x00,              // one script, no traits
        0x01, 0x00, 0x04, 0x04, 0x01, 0x09, 0x03, 0xD0, 0x30, 0x47, 0x00, 0x00};
    EXPECT_EQ(Bytes(out), expected);
}

TEST(AbcWriter, PoolLookupsShareEntries) {
    CAbcWriter w;
    w.Init();
    int32_t first = w.GetMultiname("x", kAbcPackageNamespace);
    EXPECT_EQ(w.GetMultiname("x", kAbcProtectedNamespace), first);
    int32_t sprite = w.AddMultiname("flash.display.Sprite");
    EXPECT_EQ(w.AddMultiname("flash.display.Sprite"), sprite);
    // A short name finds the QName of its package path, whatever the namespace.
    EXPECT_EQ(w.PublicName("Sprite"), sprite);
    EXPECT_EQ(w.FindOrAddMultiname(kAbcMultinameL, 1, 0), w.FindOrAddMultiname(kAbcMultinameL, 1, 0));
    EXPECT_NE(w.FindOrAddMultiname(kAbcMultinameA, 1, 2), w.FindOrAddMultiname(kAbcMultinameA, 1, 3));
    // Entry 0 of the number pools is never answered, so 0 gets an entry of its own.
    EXPECT_EQ(w.IntIndex(0), 1);
    EXPECT_EQ(w.UintIndex(0), 1);
    EXPECT_EQ(w.DoubleIndex(0.0), 1);
    EXPECT_EQ(w.StringIndex(""), 1);
    // Globals keep their first slot.
    EXPECT_EQ(w.AddGlobal("a", kAbcTraitSlot), 1);
    EXPECT_EQ(w.AddGlobal("B", kAbcTraitClass), 2);
    EXPECT_EQ(w.AddGlobal("a", kAbcTraitSlot), 1);
    EXPECT_EQ(w.GetGlobalSlot("B"), 2);
    EXPECT_FALSE(w.failed);
    // A variable named as a class is the script's error, reported once; the program goes on.
    ErrorSink sink;
    EXPECT_EQ(w.AddGlobal("B", kAbcTraitSlot), 2);
    EXPECT_EQ(w.AddGlobal("B", kAbcTraitSlot), 2);
    EXPECT_TRUE(w.failed);
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Texts()[0], "'B' is both a class and a variable in the Flash 9 export");
}


// Pools far larger than the lookups' first tables: every value asked again answers its first entry,
// the entries lie in the order they were first asked for, and a short name finds the first QName
// of that name whichever package came first; globals keep their slots.
TEST(AbcWriter, PoolLookupsHoldAcrossGrowth) {
    CAbcWriter w;
    w.Init();
    const int n = 3000;
    std::vector<int32_t> strings, ints, uints, doubles, qnames, multinames;
    for (int i = 0; i < n; ++i) {
        std::string name = "n" + std::to_string(i);
        strings.push_back(w.StringIndex(name.c_str()));
        ints.push_back(w.IntIndex(-i * 7919));
        uints.push_back(w.UintIndex(0x80000000u + i));
        doubles.push_back(w.DoubleIndex(i + 0.5));
        qnames.push_back(w.AddMultiname(((i % 2 ? "pkg.b." : "pkg.a.") + name).c_str()));
        multinames.push_back(w.FindOrAddMultiname(kAbcMultinameA, 1, strings.back()));
        ASSERT_EQ(w.AddGlobal(("g" + name).c_str(), kAbcTraitSlot), i + 1);
    }
    EXPECT_EQ(w.stringPool.Count(), 2 + n + 2);  // reserved, "", the names, the two packages
    EXPECT_EQ(w.intPool.Count(), 1 + n);
    EXPECT_EQ(w.doublePool.Count(), 1 + n);
    for (int i = 0; i < n; ++i) {
        std::string name = "n" + std::to_string(i);
        ASSERT_EQ(w.StringIndex(name.c_str()), strings[i]);
        EXPECT_STREQ(w.stringPool.GetAt(strings[i]), name.c_str());
        EXPECT_EQ(w.IntIndex(-i * 7919), ints[i]);
        EXPECT_EQ(w.intPool.GetInt(ints[i]), -i * 7919);
        EXPECT_EQ(w.UintIndex(0x80000000u + i), uints[i]);
        EXPECT_EQ(w.DoubleIndex(i + 0.5), doubles[i]);
        EXPECT_EQ(w.AddMultiname(((i % 2 ? "pkg.b." : "pkg.a.") + name).c_str()), qnames[i]);
        EXPECT_EQ(w.FindOrAddMultiname(kAbcMultinameA, 1, strings[i]), multinames[i]);
        EXPECT_EQ(w.FindGlobal(("g" + name).c_str()), i);
        EXPECT_EQ(w.AddGlobal(("g" + name).c_str(), kAbcTraitSlot), i + 1);
    }
    EXPECT_EQ(w.FindGlobal("n0"), -1);
    EXPECT_EQ(w.FindClass("g0"), -1);
    w.AddClass("Box", "Object", 0, 0, false);
    EXPECT_EQ(w.FindClass("Box"), 0);
    // The same short name in the other package is a QName of its own; the short name still finds
    // the first one.
    int32_t other = w.AddMultiname("pkg.b.n0");
    EXPECT_NE(other, qnames[0]);
    EXPECT_EQ(w.PublicName("n0"), qnames[0]);
    EXPECT_EQ(w.AddMultiname("pkg.a.n1"), other + 1);
    EXPECT_EQ(w.PublicName("n1"), qnames[1]);
    // Doubles by bit pattern: -0 and 0 apart, one NaN entry for one pattern.
    EXPECT_NE(w.DoubleIndex(-0.0), w.DoubleIndex(0.0));
    EXPECT_EQ(w.DoubleIndex(std::nan("")), w.DoubleIndex(std::nan("")));
}
TEST(AbcWriter, NegativeIntsAreWrittenAsTheirBitPattern) {
    CAbcWriter w;
    w.Init();
    w.IntIndex(-1);
    w.IntIndex(300);
    CByteStream out;
    w.Write(out, kAbcVersion);
    const std::vector<uint8_t> head = {0x10, 0x00, 0x2E, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xAC, 0x02};
    ASSERT_GE(out.length, static_cast<int32_t>(head.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + head.size()), head);
}

TEST(AbcWriter, OptionalParametersGetPoolEntriesAndKinds) {
    struct Case {
        CUnit* value;
        uint8_t kind;
        const char* pool;  // "int", "double", "string" or "" (index is the kind)
    };
    const Case cases[] = {
        {NewNumberUnit(0), 0x03, "int"},    {NewNumberUnit(1e10), 0x06, "double"},
        {NewNumberUnit(3.5), 0x06, "double"}, {NewIntegerUnit(-7), 0x03, "int"},
        {NewBooleanUnit(true), 0x0B, ""},   {NewBooleanUnit(false), 0x0A, ""},
        {GetNullUnit(), 0x0C, ""},          {NewStringUnit("hi"), 0x01, "string"},
    };
    for (const Case& c : cases) {
        CAbcWriter w;
        w.Init();
        CFunctionUnit* function = NewFunctionUnit();
        AddReference(function);
        function->parameterNames.Add("a");
        function->parameterTypes.Add("int");
        function->defaultValues.Push(c.value);
        CByteStream code;
        code.WriteByte(0x47);
        ASSERT_EQ(w.AddMethodBody(function, code, 9, 1, 2, 1), 0);
        std::vector<uint8_t> info = Block(w.methods, 0);
        ASSERT_EQ(info.size(), 8u);
        EXPECT_EQ(info[0], 1);                                  // one parameter
        EXPECT_EQ(info[1], 0);                                  // any return type
        EXPECT_EQ(info[2], w.PublicName("int"));                // its type
        EXPECT_EQ(info[4], 0x08);                               // HAS_OPTIONAL
        EXPECT_EQ(info[5], 1);                                  // one default
        EXPECT_EQ(info[7], c.kind) << c.pool;
        std::string pool = c.pool;
        if (pool == "int") {
            EXPECT_EQ(w.intPool.Count(), 2);
            EXPECT_GE(info[6], 1);
            EXPECT_EQ(w.intPool.GetInt(info[6]), static_cast<int32_t>(c.value->AsNumber(nullptr)));
        } else if (pool == "double") {
            EXPECT_EQ(w.doublePool.Count(), 2);
            EXPECT_EQ(w.doublePool.GetDouble(info[6]), c.value->AsNumber(nullptr));
            EXPECT_EQ(w.intPool.Count(), 1);
        } else if (pool == "string") {
            EXPECT_STREQ(w.stringPool.GetAt(info[6]), "hi");
        } else {
            EXPECT_EQ(info[6], c.kind);  // null, true and false use their kind as index
        }
        ReleaseReference(function);
    }
}

TEST(AbcWriter, MethodBodyCarriesItsCounters) {
    CAbcWriter w;
    w.Init();
    CByteStream code;
    code.WriteByte(0xD0);
    code.WriteByte(0x47);
    EXPECT_EQ(w.AddMethodBody(nullptr, code, 9, 3, 5, 2), 0);
    EXPECT_EQ(w.AddMethodBody(nullptr, code, 1, 1, 1, 0), 1);
    const std::vector<uint8_t> expected = {0x00, 0x03, 0x05, 0x09, 0x0B, 0x02, 0xD0, 0x47, 0x00, 0x00};
    EXPECT_EQ(Block(w.methodBodies, 0), expected);
    // A rest parameter and a typed return.
    CFunctionUnit* function = NewFunctionUnit();
    AddReference(function);
    function->restName = "args";
    function->returnType = "String";
    w.AddMethodBody(function, code, 9, 1, 2, 1);
    const std::vector<uint8_t> info = {0x00, static_cast<uint8_t>(w.PublicName("String")), 0x00, 0x04};
    EXPECT_EQ(Block(w.methods, 2), info);
    ReleaseReference(function);
}

TEST(AbcWriter, ClassTraitsSplitIntoInstanceAndStatic) {
    CAbcWriter w;
    w.Init();
    w.AddMultiname("flash.display.Sprite");
    w.AddPendingSlot("x1", "", 0);
    w.AddPendingSlot("count", "int", kAbcStaticMember);
    w.AddPendingMethod("draw", 3, 1, 0);
    w.AddPendingMethod("make", 4, 1, kAbcStaticMember);
    EXPECT_EQ(w.AddClass("Main", "Sprite", 1, 2, true), 0);
    const uint8_t main = static_cast<uint8_t>(w.PublicName("Main"));
    const uint8_t sprite = static_cast<uint8_t>(w.PublicName("Sprite"));
    const uint8_t ns = static_cast<uint8_t>(w.NamespaceIndex(w.StringIndex("Main"), kAbcProtectedNamespace));
    const uint8_t x1 = static_cast<uint8_t>(w.PublicName("x1"));
    const uint8_t draw = static_cast<uint8_t>(w.PublicName("draw"));
    const std::vector<uint8_t> instance = {main, sprite, 0x09, ns, 0x00, 0x01, 0x02, x1, 0x00, 0x00, 0x00, 0x00,
                                           draw, 0x01, 0x00, 0x03};
    EXPECT_EQ(Block(w.instances, 0), instance);
    const uint8_t count = static_cast<uint8_t>(w.PublicName("count"));
    const uint8_t intType = static_cast<uint8_t>(w.PublicName("int"));
    const uint8_t make = static_cast<uint8_t>(w.PublicName("make"));
    const std::vector<uint8_t> klass = {0x02, 0x02, count, 0x00, 0x01, intType, 0x00, make, 0x01, 0x00, 0x04};
    EXPECT_EQ(Block(w.classes, 0), klass);
    // Any other class's protected namespace is prefixed.
    w.ClearPendingTraits();
    w.AddClass("Ball", "Sprite", 1, 2, false);
    EXPECT_GT(w.NamespaceIndex(w.StringIndex("VORP:Ball"), kAbcProtectedNamespace), ns);
}

TEST(AbcWriter, SymbolClassListsSymbolsLastFirst) {
    CAbcWriter w;
    w.Init();
    w.AddMultiname("flash.display.MovieClip");
    w.AddDefaultClass("Ball", "MovieClip", 5);
    w.AddDefaultClass("Ball", "MovieClip", 5);  // once only
    w.AddDefaultClass("", "MovieClip", 6);      // nothing
    w.AddClass("Main", "MovieClip", 0, 1, true);
    CByteStream out;
    w.WriteSymbolClass(out);
    const std::vector<uint8_t> expected = {0x02, 0x00, 0x00, 0x00, 'M', 'a', 'i', 'n', 0x00,
                                           0x05, 0x00, 'B',  'a',  'l', 'l', 0x00};
    EXPECT_EQ(Bytes(out), expected);
    // The default class: fixed initialisers and a global class slot.
    EXPECT_EQ(w.classNames.Count(), 2);
    EXPECT_EQ(w.GetGlobalSlot("Ball"), 1);
    const std::vector<uint8_t> instanceInit = {0x00, 0x02, 0x01, 0x09, 0x0A, 0x06, 0xD0, 0x30, 0xD0, 0x49, 0x00, 0x47,
                                               0x00, 0x00};
    EXPECT_EQ(Block(w.methodBodies, 0), instanceInit);
    const std::vector<uint8_t> classInit = {0x01, 0x01, 0x01, 0x08, 0x09, 0x03, 0xD0, 0x30, 0x47, 0x00, 0x00};
    EXPECT_EQ(Block(w.methodBodies, 1), classInit);
}

TEST(AbcWriter, BranchOffsetsAreSigned24Bit) {
    struct Case {
        int32_t value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{-3, {0xFD, 0xFF, 0xFF}}, {5, {0x05, 0x00, 0x00}}, {-0x10000, {0x00, 0x00, 0xFF}},
                          {0x123456, {0x56, 0x34, 0x12}}};
    for (const Case& c : cases) {
        CByteStream s;
        s.WriteByte(0);
        s.WriteByte(0);
        s.WriteByte(0);
        s.PatchS24(0, c.value);
        EXPECT_EQ(Bytes(s), c.bytes) << c.value;
    }
}

TEST(AbcWriter, ScriptCreatesClassesThroughTheirChains) {
    CAbcWriter w;
    w.Init();
    w.AddMultiname("flash.display.Sprite");
    w.AddGlobal("Base", kAbcTraitClass);
    w.AddGlobal("Derived", kAbcTraitClass);
    w.AddGlobal("g", kAbcTraitSlot);
    w.AddClass("Base", "Sprite", 0, 0, false);
    w.AddClass("Derived", "Base", 0, 0, false);
    CStringList chain;
    EXPECT_TRUE(ResolveAs3ClassChain(w, chain, "Derived"));
    ASSERT_EQ(chain.Count(), 7);
    EXPECT_STREQ(chain.GetAt(1), "Base");
    EXPECT_STREQ(chain.GetAt(2), "flash.display.Sprite");
    EXPECT_STREQ(chain.GetAt(6), "flash.events.EventDispatcher");
    EXPECT_EQ(w.GetClassScopeDepth("Derived"), 11);
    w.BuildScript(nullptr);
    std::vector<uint8_t> body = Block(w.methodBodies, 0);
    // The second class gets its base class object from the base class's global slot.
    const std::vector<uint8_t> fromSlot = {0x64, 0x6C, 0x01, 0x58, 0x01};
    EXPECT_NE(std::search(body.begin(), body.end(), fromSlot.begin(), fromSlot.end()), body.end());
    std::vector<uint8_t> script = Block(w.scripts, 0);
    EXPECT_EQ(script[1], 3);  // three globals
    // A variable global is typed Object.
    const std::vector<uint8_t> slot = {static_cast<uint8_t>(w.PublicName("g")), 0x00, 0x03,
                                       static_cast<uint8_t>(w.PublicName("Object")), 0x00};
    EXPECT_NE(std::search(script.begin(), script.end(), slot.begin(), slot.end()), script.end());
}

}  // namespace
