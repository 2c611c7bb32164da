/*
 * Checks how ActionScript names turn into readable text and into the bytes of a constant pool. A
 * small fixture supplies strings and namespaces at fixed indices, and the name records hold only
 * such indices, so the same view of the pools must be passed whenever a text is wanted. Writing
 * needs no pools: a record puts its kind byte first and then its indices in a variable-length
 * form. Texts are asked for twice to show that a second call rebuilds the result.
 */
#include "script/avm2_names.h"

#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/string_list.h"
#include "core/vector.h"
#include "support/test_env.h"

namespace {

// Pools as the writer keeps them: reserved entries 0, the public package namespace (empty name) at 1,
// a namespace named "ui.events" at 2.
struct Pools {
    CStringList strings;
    CVector namespaces;
    // The second number of each namespace is an index into the strings, so the order of the Add
    // calls below gives these values their meaning.
    CAbcNamespace reserved{0, 0}, publicPackage{0x16, 1}, events{0x16, 2};
    Pools() {
        strings.Add(nullptr);      // 0: reserved
        strings.Add("");           // 1: the public package's name
        strings.Add("ui.events");  // 2
        strings.Add("id");         // 3
        strings.Add("Click");      // 4
        strings.Add("x");          // 5
        // The vector holds the addresses of this object's own members, so a Pools must stay in
        // place for as long as a view of it is used.
        namespaces.PushPointer(&reserved);
        namespaces.PushPointer(&publicPackage);
        namespaces.PushPointer(&events);
    }
    CAbcNamePools View() const { return {&strings, &namespaces}; }
};

std::vector<uint8_t> BytesOf(const CAbcName& record) {
    CByteStream stream;
    record.Write(stream);
    // The bytes are copied out because the stream goes away with this function.
    return std::vector<uint8_t>(stream.data, stream.data + stream.length);
}

}  // namespace

TEST(AbcNames, QualifiedNameTextsAndBytes) {
    Pools pools;
    CAbcQName reserved(-1, 0);
    EXPECT_STREQ(reserved.GetText(pools.View()), "");
    CAbcQName plain(1, 4);
    EXPECT_STREQ(plain.GetText(pools.View()), "Click");
    CAbcQName reservedNamespace(0, 4);  // a namespace without a name gives no "."
    EXPECT_STREQ(reservedNamespace.GetText(pools.View()), "Click");
    CAbcQName dotted(2, 4);
    EXPECT_STREQ(dotted.GetText(pools.View()), "ui.events.Click");
    EXPECT_STREQ(dotted.GetText(pools.View()), "ui.events.Click");  // rebuilt, not appended twice

    EXPECT_EQ(BytesOf(CAbcQName(1, 5)), (std::vector<uint8_t>{0x07, 0x01, 0x05}));
    EXPECT_EQ(BytesOf(CAbcQName(1, 200)), (std::vector<uint8_t>{0x07, 0x01, 0xC8, 0x01}));
    // Each byte carries seven bits, lowest first, with the top bit set while more follow: 300 is
    // 0xAC 0x02, and 16384, which is 2 to the 14th, needs 0x80 0x80 0x01.
    EXPECT_EQ(BytesOf(CAbcQName(300, 16384)), (std::vector<uint8_t>{0x07, 0xAC, 0x02, 0x80, 0x80, 0x01}));
    EXPECT_EQ(plain.GetRecordKind(), 7);
}

TEST(AbcNames, MultinameKinds) {
    Pools pools;
    struct Case {
        int32_t kind, set, name;
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {9, 1, 3, "id", {0x09, 0x03, 0x01}},
        {14, 1, 3, "@id", {0x0E, 0x03, 0x01}},
        {27, 1, 0, "[index]", {0x1B, 0x01}},
        {0x0D, 1, 5, ".???x", {0x0D, 0x05, 0x01}},
        // Indices above 127 take more bytes, the name before the set; MultinameL has only its set.
        {9, 300, 200, "", {0x09, 0xC8, 0x01, 0xAC, 0x02}},
        {14, 16384, 4, "@Click", {0x0E, 0x04, 0x80, 0x80, 0x01}},
        {27, 128, 0, "[index]", {0x1B, 0x80, 0x01}},
    };
    // Name index 200 lies beyond the six strings and gives an empty text, while its bytes are
    // still written. GetRecordKind stays 9 whatever the kind byte is.
    for (const Case& c : cases) {
        CAbcMultiname m(c.kind, c.set, c.name);
        EXPECT_STREQ(m.GetText(pools.View()), c.text) << c.kind;
        EXPECT_STREQ(m.GetText(pools.View()), c.text) << c.kind;
        EXPECT_EQ(BytesOf(m), c.bytes) << c.kind;
        EXPECT_EQ(m.GetRecordKind(), 9) << c.kind;
    }
}

TEST(AbcNames, RecordsWriteInPoolOrderAfterEachOther) {
    std::vector<CAbcName*> pool = {new CAbcQName(-1, 0), new CAbcQName(1, 5), new CAbcMultiname(27, 1, 0),
                                   new CAbcMultiname(14, 1, 3)};
    CByteStream stream;
    // The count includes the reserved entry although that entry is not written, so 4 is followed
    // by three records.
    stream.WriteU30(static_cast<int32_t>(pool.size()));
    for (size_t i = 1; i < pool.size(); i++)  // the reserved entry 0 is never written
        pool[i]->Write(stream);
    EXPECT_EQ(std::vector<uint8_t>(stream.data, stream.data + stream.length),
              (std::vector<uint8_t>{0x04, 0x07, 0x01, 0x05, 0x1B, 0x01, 0x0E, 0x03, 0x01}));
    for (CAbcName* record : pool)
        delete record;
}
