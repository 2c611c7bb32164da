/*
 * Gives scripts a growable byte buffer in which typed reads and writes move one shared cursor. The
 * script functions convert their arguments and then go through Read, Write or ReadUtf8, so bounds
 * and growth are handled there and not in each function. Typed values are copied as raw memory, so
 * a script has to read them back in the order and with the widths it wrote them. Compress and
 * Uncompress build their result in a separate stream and hand it over only once zlib has
 * succeeded, so a failure leaves the old bytes and position in place.
 */
#include "values/runtime/byte_array.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/file.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "core/text_string.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/unit_messages.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "values/value_units.h"

namespace {

const CUnitClass kByteArrayClass = {
    kTypeByteArray, "ByteArray", nullptr, nullptr, nullptr, "Object", 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterByteArrayMethods,
};

// One value for the whole process: setting it through one ByteArray changes what the others answer
// too. The objectEncoding property of an instance is declared as 0 and does not follow it.
uint32_t g_defaultObjectEncoding = 0;
// An uncompressed output of this size or more asks for large pages.
constexpr int64_t kLargePageOutput = 4 << 20;

// The length of the UTF-8 sequence a lead byte starts: one to three bytes; 1 for a byte that leads none.
int SequenceLength(uint8_t lead) {
    // C0 and C1 are left out because no valid UTF-8 sequence starts with them. A four-byte
    // character falls to the last line: F0 9F 98 80 counts as four characters of one byte each,
    // but its bytes still pass through unchanged, since counting and reading use this same rule.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    return 1;
}

// The cast is unchecked, so the functions using it may only be registered on ByteArray prototypes.
CByteArray* Me(CUnit* self) { return static_cast<CByteArray*>(self); }

// The number a length or a position is set from: NaN for what is no number (null, undefined, NaN, an
// object), whose text then shows in the refusal; texts and the number kinds convert as usual.
double NumberOf(CUnit* value, CScriptContext* ctx, CString& shown) {
    // On this path shown stays empty, which tells the caller to print the number itself in a
    // refusal.
    if (value->IsNumber() || value->IsInteger() || value->IsUnsigned() || value->IsBoolean() || value->IsString())
        return value->AsNumber(ctx);
    if (value->IsNullOrUndefined() || value->GetTypeId() == kTypeNaN)
        shown = value->AsText(ctx);
    else
        shown = value->GetClassName();
    // NaN fails every ordered comparison, so range tests written as !(n >= 0 && n <= limit) refuse
    // it without a check of their own. Turning such a test round to n < 0 || n > limit would let
    // NaN through.
    return std::numeric_limits<double>::quiet_NaN();
}

// The number as the script wrote it: the fewest digits that read back as the same number.
const char* NumberAsGiven(double x) {
    for (int digits = 1; digits < 17; ++digits) {
        const char* text = RealToText(x, digits);
        // NaN never equals itself, so without the first test it would go through the whole loop in
        // vain.
        if (std::isnan(x) || TextToReal(text) == x) return text;
    }
    // Seventeen significant digits tell any two doubles apart, so this last form needs no reading
    // back.
    return RealToText(x, 17);
}

}  // namespace

uint32_t GetDefaultObjectEncoding() { return g_defaultObjectEncoding; }

int32_t CountUtf8Characters(const char* text, int32_t length) {
    int32_t count = 0;
    // The bytes C3 A9 61 count as two characters, in steps of two and one. A sequence cut off by
    // the end still counts as one, and the step past the length just ends the loop.
    for (int32_t i = 0; i < length; i += SequenceLength(static_cast<uint8_t>(text[i]))) ++count;
    return count;
}

CByteArray::CByteArray(uint32_t flags) : CObject(flags) {
    AddType(kTypeByteArray);
    AddClassName("ByteArray");
    DeclareText("endian", "", 1);
    DeclareUnsigned("objectEncoding", 0, 1);
}

const CUnitClass& CByteArray::Class() const { return kByteArrayClass; }

CUnit* CByteArray::Clone(uint32_t flags) {
    CByteArray* copy = new CByteArray(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

CUnit* CByteArray::GetProperty(const char* name, CScriptContext* ctx) {
    // These names are matched before the stored properties, so the answers come from the stream as
    // it stands at the call. With length 10 and position 4, bytesAvailable is 6; the subtraction
    // cannot go below zero as long as the position stays within the length.
    if (strcmp(name, "length") == 0) return NewUnsignedUnit(static_cast<uint32_t>(Length()));
    if (strcmp(name, "position") == 0) return NewUnsignedUnit(static_cast<uint32_t>(Position()));
    if (strcmp(name, "bytesAvailable") == 0) return NewUnsignedUnit(static_cast<uint32_t>(Length() - Position()));
    if (strcmp(name, "defaultObjectEncoding") == 0) return NewUnsignedUnit(g_defaultObjectEncoding);
    return CObject::GetProperty(name, ctx);
}

int32_t CByteArray::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    if (value != nullptr) {
        // A value outside the range is refused as given, never wrapped into the range.
        CString shown;
        if (strcmp(name, "length") == 0) {
            const double given = NumberOf(value, ctx, shown);
            const double n = std::trunc(given);
            // The fraction goes before the test, so -0.5 is accepted as 0 and 100000000.9 as
            // 100000000, while -1 is refused. The test is made on the double because converting
            // one that does not fit an integer is undefined; the cast below relies on it.
            if (!(n >= 0 && n <= static_cast<double>(kByteArrayMaxLength))) {
                ReportUnitError(ctx, "ByteArray cannot allocate %s bytes",
                                shown.length > 0 ? shown.data : NumberAsGiven(given));
                return -1;
            }
            return SetLength(static_cast<int64_t>(n), ctx) ? 0 : -1;
        }
        if (strcmp(name, "position") == 0) {
            const double given = NumberOf(value, ctx, shown);
            const double n = std::trunc(given);
            // The limit is the present length, not the largest one. On a length of 5, position 5
            // is accepted, and the next write then appends; position 6 is refused.
            if (!(n >= 0 && n <= static_cast<double>(Length()))) {
                ReportUnitError(ctx, "ByteArray cannot set position %s on length %d",
                                shown.length > 0 ? shown.data : NumberAsGiven(given), Length());
                return -1;
            }
            return SetPosition(static_cast<int64_t>(n), ctx) ? 0 : -1;
        }
        if (strcmp(name, "defaultObjectEncoding") == 0) {
            g_defaultObjectEncoding = value->AsUnsigned(ctx);
            return 0;
        }
    }
    return CObject::SetProperty(name, value, setFlags, ctx);
}

bool CByteArray::SetLength(int64_t n, CScriptContext* ctx) {
    if (n < 0 || n > kByteArrayMaxLength)
        return ReportUnitError(ctx, "ByteArray cannot allocate %lld bytes", static_cast<long long>(n));
    const int32_t old = bytes.length;
    bytes.SetLength(static_cast<int32_t>(n));
    // Growing from 3 to 8 clears bytes 3 to 7, so a script reads zeros there and not whatever the
    // storage held. The old length has to be taken before the stream is resized, or the start of
    // the new part would be lost.
    if (n > old) memset(bytes.data + old, 0, static_cast<size_t>(n - old));
    if (bytes.cursor > bytes.length) bytes.cursor = bytes.length;  // a position past the end would read outside
    return true;
}

bool CByteArray::SetPosition(int64_t n, CScriptContext* ctx) {
    if (n < 0 || n > Length())
        return ReportUnitError(ctx, "ByteArray cannot set position %lld on length %d", static_cast<long long>(n),
                               Length());
    bytes.cursor = static_cast<int32_t>(n);
    return true;
}

void CByteArray::Write(const void* p, int32_t n) {
    if (n <= 0) return;
    // The sum is made in 64 bits so that a large n cannot overflow before it is compared with the
    // limit.
    const int64_t end = static_cast<int64_t>(bytes.cursor) + n;
    if (end > kByteArrayMaxLength) {
        // A write that would pass the limit is dropped whole: no byte is stored and the cursor
        // stays. Write returns nothing, so its caller cannot tell.
        ReportError("ByteArray cannot grow beyond 100000000 bytes");
        return;
    }
    // With cursor 10, length 12 and n 4, the length becomes 14; bytes 10 and 11 are overwritten
    // and 12 and 13 are new. The new part needs no clearing, because the cursor is never past the
    // length and the copy covers it. The data pointer must be read after this step, since growing
    // can move the storage.
    if (end > bytes.length) bytes.SetLength(static_cast<int32_t>(end));
    memcpy(bytes.data + bytes.cursor, p, static_cast<size_t>(n));
    bytes.cursor = static_cast<int32_t>(end);
}

void CByteArray::Read(void* p, int32_t n) {
    // At position 6 of 8 bytes, a read of four copies two, fills the other two with zeros and
    // stops at 8. If those two bytes are 01 02, readInt gives 513. A negative n ends as take 0 and
    // touches nothing.
    int32_t take = Length() - Position();
    if (take > n) take = n;
    if (take < 0) take = 0;
    if (take > 0) memcpy(p, bytes.data + bytes.cursor, static_cast<size_t>(take));
    if (take < n) memset(static_cast<uint8_t*>(p) + take, 0, static_cast<size_t>(n - take));
    bytes.cursor += take;
}

void CByteArray::ReadUtf8(CString& out, int32_t n) {
    for (int32_t k = 0; k < n && bytes.cursor < bytes.length; ++k) {
        const uint8_t lead = bytes.data[bytes.cursor++];
        // The zero has already been stepped over, so the next read starts behind it. The
        // characters still asked for are not made up from what follows.
        if (lead == 0) return;
        out += static_cast<char>(lead);
        // n counts characters, so the trailing bytes of a sequence are taken without advancing k.
        // The second test stops a sequence cut off by the end of the buffer, whose bytes are kept
        // as far as they go.
        for (int i = 1; i < SequenceLength(lead) && bytes.cursor < bytes.length; ++i)
            out += static_cast<char>(bytes.data[bytes.cursor++]);
    }
}

bool CByteArray::Compress(CScriptContext* ctx) {
    // compressBound gives the largest size the packed data can take, so one call is enough and no
    // retry loop is needed.
    uLongf size = compressBound(static_cast<uLong>(Length()));
    CByteStream packed;
    packed.SetLength(static_cast<int32_t>(size));
    // An empty buffer may have no storage, so zlib gets a valid pointer along with the length 0.
    // Level 9 is zlib's strongest and slowest compression.
    if (compress2(packed.data, &size, bytes.data != nullptr ? bytes.data : reinterpret_cast<const Bytef*>(""),
                  static_cast<uLong>(Length()), 9) != Z_OK)
        return ReportUnitError(ctx, "ByteArray cannot compress its data");
    // compress2 has replaced size with the number of bytes it really wrote.
    packed.length = static_cast<int32_t>(size);
    packed.cursor = 0;
    bytes.Adopt(packed);
    // After packing, the position is at the end, so a further write appends. Uncompress sets it to
    // 0 instead, so that reading starts with the first unpacked byte.
    bytes.cursor = bytes.length;
    return true;
}

bool CByteArray::Uncompress(CScriptContext* ctx) {
    // The empty braces clear the structure, and zlib takes null allocator fields as a request for
    // its own. This has to come before inflateInit.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return ReportUnitError(ctx, "ByteArray cannot uncompress its data");
    z.next_in = bytes.data;
    z.avail_in = static_cast<uInt>(Length());
    CByteStream plain;
    int64_t have = 0;
    // A first guess of four times the packed size, doubled whenever it fills up; a large output gets
    // large pages (a fault per 4096 bytes costs more than inflating them).
    int64_t room = static_cast<int64_t>(Length()) * 4 + 1024;
    int status = Z_OK;
    while (status == Z_OK) {
        if (room > kByteArrayMaxLength) room = kByteArrayMaxLength;
        // room can only fail to exceed have when the output already fills the largest length,
        // because doubling was cut back to it. Trying again would make no progress. The message
        // names the first size above the limit.
        if (room <= have) {
            inflateEnd(&z);
            return ReportUnitError(ctx, "ByteArray cannot allocate %lld bytes",
                                   static_cast<long long>(kByteArrayMaxLength) + 1);
        }
        const int32_t oldCapacity = plain.capacity;
        plain.SetLength(static_cast<int32_t>(room));
        // The advice is repeated only when the capacity has changed.
        if (plain.capacity != oldCapacity && room >= kLargePageOutput)
            AdviseLargePages(plain.data, static_cast<size_t>(plain.capacity));
        // The output pointer is worked out again in each round because SetLength may have moved
        // the storage. A packed size of 100 gives a first room of 1424, then 2848, and each round
        // continues behind the bytes already unpacked.
        z.next_out = plain.data + have;
        z.avail_out = static_cast<uInt>(room - have);
        status = inflate(&z, Z_NO_FLUSH);
        have = room - z.avail_out;
        // A full output buffer is no failure, even when zlib calls it Z_BUF_ERROR. With space left
        // over, Z_BUF_ERROR means that the input ended too soon; it then stays in status, ends the
        // loop and is refused below.
        if (z.avail_out == 0 && (status == Z_OK || status == Z_BUF_ERROR)) {
            status = Z_OK;  // only out of room
            room = have * 2;
        }
    }
    inflateEnd(&z);
    // Only Z_STREAM_END shows that the stream was complete. Empty, damaged or shortened data ends
    // with another status and is refused, with the packed bytes still in place.
    if (status != Z_STREAM_END) return ReportUnitError(ctx, "ByteArray cannot uncompress its data");
    plain.length = static_cast<int32_t>(have);
    plain.cursor = 0;
    bytes.Adopt(plain);
    bytes.cursor = 0;
    return true;
}

namespace {

template <typename T>
T ReadValue(CUnit* self) {
    T v{};
    // The bytes are copied straight into the value, so the little-endian layout rests on the byte
    // order of the machine.
    Me(self)->Read(&v, sizeof v);
    return v;
}

template <typename T>
CUnit* WriteValue(CUnit* self, T v) {
    // The type named by the caller decides how many bytes are written, which is why the callers
    // spell it out and do not let it follow from the argument.
    Me(self)->Write(&v, sizeof v);
    return GetNullUnit();
}

CUnit* BA_readBoolean(CUnit* self, CMethodCall&) { return NewBooleanUnit(ReadValue<uint8_t>(self) != 0); }
// The same byte FF reads as -1 here and as 255 through readUnsignedByte.
CUnit* BA_readByte(CUnit* self, CMethodCall&) { return NewIntegerUnit(ReadValue<int8_t>(self)); }
CUnit* BA_readUnsignedByte(CUnit* self, CMethodCall&) { return NewUnsignedUnit(ReadValue<uint8_t>(self)); }
CUnit* BA_readShort(CUnit* self, CMethodCall&) { return NewIntegerUnit(ReadValue<int16_t>(self)); }
CUnit* BA_readUnsignedShort(CUnit* self, CMethodCall&) { return NewUnsignedUnit(ReadValue<uint16_t>(self)); }
CUnit* BA_readInt(CUnit* self, CMethodCall&) { return NewIntegerUnit(ReadValue<int32_t>(self)); }
CUnit* BA_readUnsignedInt(CUnit* self, CMethodCall&) { return NewUnsignedUnit(ReadValue<uint32_t>(self)); }
CUnit* BA_readFloat(CUnit* self, CMethodCall&) { return NewNumberUnit(ReadValue<float>(self)); }
CUnit* BA_readDouble(CUnit* self, CMethodCall&) { return NewNumberUnit(ReadValue<double>(self)); }

CUnit* BA_readUTF(CUnit* self, CMethodCall&) {
    // The prefix holds a number of characters, not of bytes, as writeUTF stores it. The text "é"
    // is stored as 01 00 C3 A9: count 1, then two bytes.
    const uint16_t n = ReadValue<uint16_t>(self);
    CString text;
    Me(self)->ReadUtf8(text, n);
    return NewStringUnit(text.data);
}

CUnit* BA_readUTFBytes(CUnit* self, CMethodCall& call) {
    CString text;
    Me(self)->ReadUtf8(text, call.ArgInteger(0));
    return NewStringUnit(text.data);
}

CUnit* BA_readMultiByte(CUnit*, CMethodCall&) { return NewStringUnit(""); }
CUnit* BA_nothing(CUnit*, CMethodCall&) { return GetNullUnit(); }

CUnit* BA_readBytes(CUnit*, CMethodCall& call) {
    call.ArgOfType(0, kTypeByteArray);
    return GetNullUnit();
}

CUnit* BA_writeBoolean(CUnit* self, CMethodCall& call) {
    return WriteValue<uint8_t>(self, call.ArgBoolean(0) ? 1 : 0);
}
CUnit* BA_writeByte(CUnit* self, CMethodCall& call) {
    // Only the low eight bits are kept: 300 is written as 44 and -1 as 255. writeShort does the
    // same with sixteen bits, so 70000 becomes 4464.
    return WriteValue<uint8_t>(self, static_cast<uint8_t>(call.ArgInteger(0)));
}
CUnit* BA_writeShort(CUnit* self, CMethodCall& call) {
    return WriteValue<uint16_t>(self, static_cast<uint16_t>(call.ArgInteger(0)));
}
CUnit* BA_writeInt(CUnit* self, CMethodCall& call) { return WriteValue<int32_t>(self, call.ArgInteger(0)); }
CUnit* BA_writeUnsignedInt(CUnit* self, CMethodCall& call) { return WriteValue<uint32_t>(self, call.ArgUnsigned(0)); }
CUnit* BA_writeFloat(CUnit* self, CMethodCall& call) {
    return WriteValue<float>(self, static_cast<float>(call.ArgNumber(0)));
}
CUnit* BA_writeDouble(CUnit* self, CMethodCall& call) { return WriteValue<double>(self, call.ArgNumber(0)); }

CUnit* BA_writeUTF(CUnit* self, CMethodCall& call) {
    CString text(call.ArgText(0));
    // The count must follow the same rule that ReadUtf8 uses, or readUTF would stop too early or
    // run into the next value.
    const int32_t count = CountUtf8Characters(text.data, text.length);
    // 65535 is the most the two-byte prefix can hold. The test comes before the prefix is written,
    // so a refused text leaves the buffer as it was.
    if (count > 65535) {
        ReportUnitError(call.ctx, "ByteArray cannot write %d characters with writeUTF", count);
        return GetNullUnit();
    }
    WriteValue<uint16_t>(self, static_cast<uint16_t>(count));
    Me(self)->Write(text.data, text.length);
    return GetNullUnit();
}

CUnit* BA_writeUTFBytes(CUnit* self, CMethodCall& call) {
    CString text(call.ArgText(0));
    // No count is stored, so the script has to know how many characters to ask readUTFBytes for.
    Me(self)->Write(text.data, text.length);
    return GetNullUnit();
}

CUnit* BA_compress(CUnit* self, CMethodCall& call) {
    // The script gets null whether this worked or not; a failure shows only in the reported error.
    Me(self)->Compress(call.ctx);
    return GetNullUnit();
}

CUnit* BA_uncompress(CUnit* self, CMethodCall& call) {
    Me(self)->Uncompress(call.ctx);
    return GetNullUnit();
}

CUnit* BA_loadFile(CUnit*, CMethodCall&) { return NewBooleanUnit(false); }

CUnit* BA_saveFile(CUnit* self, CMethodCall& call) {
    CString path(call.ArgText(0));
    // A relative path is placed in the user's documents folder, which is made first if need be; an
    // absolute path is used as given.
    if (!IsAbsolutePath(path.data)) {
        CString folder(UserDocumentsFolder());
        SysMakeFolder(folder.data);
        folder += "/";
        folder.Append(path);
        path = folder;
    }
    CByteArray* me = Me(self);
    // The whole buffer is written from its first byte, whatever the position, and the position
    // does not move.
    return NewBooleanUnit(WriteWholeFile(path.data, me->bytes.data, me->Length()));
}

const MethodRow kByteArrayMethods[] = {
    {"readBoolean", &BA_readBoolean, 0, 0, "", -1},
    {"readByte", &BA_readByte, 0, 0, "", -1},
    {"readUnsignedByte", &BA_readUnsignedByte, 0, 0, "", -1},
    {"readShort", &BA_readShort, 0, 0, "", -1},
    {"readUnsignedShort", &BA_readUnsignedShort, 0, 0, "", -1},
    {"readInt", &BA_readInt, 0, 0, "", -1},
    {"readUnsignedInt", &BA_readUnsignedInt, 0, 0, "", -1},
    {"readFloat", &BA_readFloat, 0, 0, "", -1},
    {"readDouble", &BA_readDouble, 0, 0, "", -1},
    {"readUTF", &BA_readUTF, 0, 0, "", -1},
    {"readUTFBytes", &BA_readUTFBytes, 1, 1, "length", -1},
    {"readMultiByte", &BA_readMultiByte, 2, 2, "length, charSet", -1},
    {"readObject", &BA_nothing, 0, 0, "", -1},
    {"readBytes", &BA_readBytes, 1, 3, "bytes, offset, length", -1},
    {"writeBoolean", &BA_writeBoolean, 1, 1, "value", -1},
    {"writeByte", &BA_writeByte, 1, 1, "value", -1},
    {"writeShort", &BA_writeShort, 1, 1, "value", -1},
    {"writeInt", &BA_writeInt, 1, 1, "value", -1},
    {"writeUnsignedInt", &BA_writeUnsignedInt, 1, 1, "value", -1},
    {"writeFloat", &BA_writeFloat, 1, 1, "value", -1},
    {"writeDouble", &BA_writeDouble, 1, 1, "value", -1},
    {"writeUTF", &BA_writeUTF, 1, 1, "value", -1},
    {"writeUTFBytes", &BA_writeUTFBytes, 1, 1, "value", -1},
    {"writeBytes", &BA_nothing, 1, 1, "bytes", -1},
    {"writeMultiByte", &BA_nothing, 2, 2, "value, charSet", -1},
    {"writeObject", &BA_nothing, 1, 1, "object", -1},
    {"compress", &BA_compress, 0, 0, "", -1},
    {"uncompress", &BA_uncompress, 0, 0, "", -1},
    {"loadFile", &BA_loadFile, 1, 1, "path", -1},
    {"saveFile", &BA_saveFile, 1, 1, "path", -1},
};

}  // namespace

void RegisterByteArrayMethods(CUnit* prototype) { RegisterMethodTable(prototype, kByteArrayMethods); }
