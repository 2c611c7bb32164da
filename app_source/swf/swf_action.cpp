/*
 * Encodes AVM1 actions as bytes and wraps lists of them in script tags. The makers build one
 * record for a value or code, a tag collects records in order, and its Write puts them into a
 * scratch stream first, because the tag header needs the finished length. A record's GetSize and
 * Write must agree byte for byte, since offsets and block lengths are summed from sizes before
 * writing. Records with a 16-bit length share the header writer, while short ones are put together
 * in a local array and appended in one step.
 */
#include "swf/swf_action.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "object/unit.h"
#include "orvo_core_error/orvo_core_error.h"
#include "swf/swf_fields.h"

namespace {

// The code and the 16-bit payload length of an action of code 0x80 or above.
void WriteActionHeader(CByteStream& s, int32_t code, int64_t payloadLength) {
    // The length field has 16 bits, so 65535 is the largest payload it can state. The length is
    // taken as 64 bits so that the comparison sees the real size.
    if (payloadLength > 65535) {
        char* text = MessageBuffer();
        snprintf(text, kMessageBufferSize, "SWF action too long (%lld bytes, at most 65535)",
                 static_cast<long long>(payloadLength));
        ReportSwfOverflow(text);
    }
    s.WriteByte(static_cast<uint8_t>(code));
    s.WriteU16(static_cast<uint32_t>(payloadLength));
}

// Bytes appended at the end of a stream with room, in place as CByteStream::WriteByte does; the
// stream grows through WriteBytes otherwise.
void PutBytes(CByteStream& s, const uint8_t* bytes, int32_t n) {
    // The direct copy is for appending: with the cursor before the end, the write has to go
    // through WriteBytes. The length, the cursor and lastOpcode must all be updated here, because
    // the stream's own write method is bypassed.
    if (s.cursor == s.length && s.length + n < s.capacity) {
        memcpy(s.data + s.length, bytes, static_cast<size_t>(n));
        s.length += n;
        s.cursor = s.length;
        s.lastOpcode = -1;
        return;
    }
    s.WriteBytes(bytes, n);
}

// A Jump or an If: the code, the payload length 2 and the offset, in one write.
void WriteBranch(CByteStream& s, uint8_t code, int32_t offset) {
    // The offset is signed 16-bit, so both directions are checked. It is stored in two's
    // complement, low byte first: -5 becomes 0xFFFB and goes out as FB FF.
    if (offset < -32768 || offset > 32767) ReportSwfOverflow("SWF branch too far (more than 32767 bytes)");
    const uint32_t v = static_cast<uint32_t>(offset) & 0xFFFF;
    const uint8_t bytes[5] = {code, 2, 0, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    PutBytes(s, bytes, 5);
}

}  // namespace

void CSwfActionCode::Write(CByteStream& s) { s.WriteByte(static_cast<uint8_t>(code)); }

// ---- Push ----

int32_t CSwfActionPush::GetSize() const {
    // Each size is three header bytes, one type byte and the value. Text adds its length and a
    // terminating zero, so "this" takes 4 + 5 = 9 bytes; null and undefined have no value bytes;
    // the default covers the 32-bit float and the integer.
    switch (type) {
        case 0: return text.length + 5;
        case 2:
        case 3: return 4;
        case 4:
        case 5: return 5;
        case 6: return 12;
        default: return 8;
    }
}

void CSwfActionPush::Write(CByteStream& s) {
    // Pushes are most of a script's actions: each goes in with one write, header, type and value
    // put together first. A text too long for the buffer is written piece by piece.
    uint8_t bytes[256];
    // The payload length leaves out the code and the length field itself, hence the 3. The value
    // starts at index 4, and the four bytes before it are filled in after the switch.
    const int32_t payload = GetSize() - 3;
    int32_t n = 4;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[n++] = static_cast<uint8_t>(v >> (8 * i));
    };
    switch (type) {
        case 0: {
            const size_t chars = strlen(text.data);
            // Besides the characters, the buffer must hold four leading bytes and the terminator,
            // so 251 characters just fit in 256. A payload over 65535 also takes this path,
            // because WriteActionHeader is what reports it.
            if (payload > 65535 || chars + 5 > sizeof bytes) {
                WriteActionHeader(s, 0x96, payload);
                s.WriteByte(0);
                WriteSwfText(s, text.data, true);
                return;
            }
            memcpy(bytes + n, text.data, chars);
            n += static_cast<int32_t>(chars);
            bytes[n++] = 0;
            break;
        }
        case 1: {
            uint32_t bits;
            std::memcpy(&bits, &number, sizeof bits);
            put32(bits);
            break;
        }
        case 2:
        case 3: break;
        case 4: bytes[n++] = static_cast<uint8_t>(reg); break;
        case 5: bytes[n++] = truth != 0 ? 1 : 0; break;
        case 6: {
            // AVM1 keeps the two 32-bit halves of a double swapped: the high word comes first.
            uint64_t bits;
            std::memcpy(&bits, &wide, sizeof bits);
            // Within each half the low byte still comes first: 0.1 is 0x3FB999999999999A and goes
            // out as 99 99 B9 3F, then 9A 99 99 99.
            put32(static_cast<uint32_t>(bits >> 32));
            put32(static_cast<uint32_t>(bits));
            break;
        }
        default: put32(static_cast<uint32_t>(integer)); break;
    }
    bytes[0] = 0x96;
    bytes[1] = static_cast<uint8_t>(payload);
    bytes[2] = static_cast<uint8_t>(payload >> 8);
    bytes[3] = static_cast<uint8_t>(type);
    PutBytes(s, bytes, n);
}

void CSwfActionPushFloats::Write(CByteStream& s) {
    // Each number takes a type byte and four float bytes, so one record can hold at most 13107
    // numbers (65535 / 5). The type byte is repeated for each value.
    WriteActionHeader(s, 0x96, 5 * static_cast<int64_t>(numbers.Count()));
    for (int32_t i = 0; i < numbers.Count(); ++i) {
        s.WriteByte(1);
        s.WriteFloat(static_cast<float>(numbers.GetDouble(i)));
    }
}

// ---- fixed payloads ----

void CSwfActionGotoFrame::Write(CByteStream& s) {
    WriteActionHeader(s, 0x81, 2);
    CheckSwfU16(frame, "Frame number");
    s.WriteU16(static_cast<uint32_t>(frame));
}

void CSwfActionStoreRegister::Write(CByteStream& s) {
    const uint8_t bytes[4] = {0x87, 1, 0, static_cast<uint8_t>(reg)};
    PutBytes(s, bytes, 4);
}

void CSwfActionWith::Write(CByteStream& s) {
    WriteActionHeader(s, 0x94, 2);
    // The block size counts the bytes of the records that follow; they are not part of this
    // action's own payload, which stays at 2.
    CheckSwfU16(blockSize, "With block");
    s.WriteU16(static_cast<uint32_t>(blockSize));
}

void CSwfActionJump::Write(CByteStream& s) { WriteBranch(s, 0x99, branchOffset); }

void CSwfActionIf::Write(CByteStream& s) { WriteBranch(s, 0x9D, branchOffset); }

void CSwfActionGetUrl2::Write(CByteStream& s) {
    WriteActionHeader(s, 0x9A, 1);
    s.WriteByte(static_cast<uint8_t>(method));
}

void CSwfActionGotoLabel::Write(CByteStream& s) {
    WriteActionHeader(s, 0x8C, static_cast<int64_t>(label.length) + 1);
    WriteSwfText(s, label.data, true);
}

// ---- functions ----

void CSwfActionDefineFunction::WritePayload(CByteStream& p) const {
    WriteSwfText(p, name.data, true);
    // The payload ends with the body's size, but the body is not counted in the action's length.
    // Changing this order or a field's width changes GetSize too, since it measures this same
    // output.
    p.WriteU16(static_cast<uint32_t>(parameters.Count()));
    for (int32_t i = 0; i < parameters.Count(); ++i) WriteSwfText(p, parameters.GetAt(i), true);
    p.WriteU16(static_cast<uint32_t>(bodySize));
}

int32_t CSwfActionDefineFunction::GetSize() const {
    CByteStream payload;
    // The size is found by encoding into a scratch stream. WritePayload is virtual, so
    // DefineFunction2 gets its right size from here without an override. bodySize takes two bytes
    // whatever its value, so the size can be asked for before the body is measured.
    WritePayload(payload);
    return 3 + payload.length;
}

void CSwfActionDefineFunction::CheckFields() const {
    CheckSwfU16(parameters.Count(), "Parameter count");
    CheckSwfU16(bodySize, "Function body");
}

void CSwfActionDefineFunction::Write(CByteStream& s) {
    // The checks come before the payload is built, because WriteU16 is handed the count and body
    // size as they are.
    CheckFields();
    CByteStream payload;
    WritePayload(payload);
    WriteActionHeader(s, 0x9B, payload.length);
    s.WriteStream(payload);
}

void CSwfActionDefineFunction2::WritePayload(CByteStream& p) const {
    WriteSwfText(p, name.data, true);
    p.WriteU16(static_cast<uint32_t>(parameters.Count()));
    p.WriteByte(static_cast<uint8_t>(registerCount));
    p.WriteU16(static_cast<uint32_t>(flags));
    // With flag bit 0 set, register 1 is taken by "this" and the parameters move up by one: three
    // parameters get registers 2, 3, 4 instead of 1, 2, 3. Each register byte stands directly
    // before its parameter's name.
    int32_t first = (flags & 1) != 0 ? 2 : 1;
    for (int32_t i = 0; i < parameters.Count(); ++i) {
        p.WriteByte(static_cast<uint8_t>(first + i));
        WriteSwfText(p, parameters.GetAt(i), true);
    }
    p.WriteU16(static_cast<uint32_t>(bodySize));
}

void CSwfActionDefineFunction2::Write(CByteStream& s) {
    CheckFields();
    CByteStream payload;
    WritePayload(payload);
    WriteActionHeader(s, 0x8E, payload.length);
    s.WriteStream(payload);
}

// ---- makers ----

CSwfActionCode* MakeSwfAction(int32_t code) { return new CSwfActionCode(code); }

CSwfActionPush* MakeSwfActionPushString(const char* text) {
    auto* push = new CSwfActionPush(0);
    // A null pointer becomes an empty text, so the record still pushes one value.
    push->text = text != nullptr ? text : "";
    return push;
}

CSwfActionPush* MakeSwfActionPushFloat(double number) {
    auto* push = new CSwfActionPush(1);
    push->number = static_cast<float>(number);
    return push;
}

CSwfActionPush* MakeSwfActionPushDouble(double number) {
    auto* push = new CSwfActionPush(6);
    push->wide = number;
    return push;
}

CSwfActionPush* MakeSwfActionPushNumber(double number) {
    // -0 stays a double: as an integer it would lose its sign (1 / -0 is -Infinity).
    if (number == std::floor(number) && number >= -2147483648.0 && number <= 2147483647.0 &&
        !(number == 0 && std::signbit(number)))
        return MakeSwfActionPushInteger(static_cast<int32_t>(number));
    // Converting to float and back shows whether the shorter form is exact: 0.5 passes and takes 8
    // bytes, 0.1 fails and becomes a 12-byte double. 2147483648 is too large for the integer case
    // but exact as a float. -0 also ends up here, and the float keeps its sign.
    if (std::isfinite(number) && static_cast<double>(static_cast<float>(number)) == number)
        return MakeSwfActionPushFloat(number);
    // Infinity fails the finite test above, yet a float holds it exactly. NaN fails all the tests
    // and goes out as a double.
    if (std::isinf(number)) return MakeSwfActionPushFloat(number);
    return MakeSwfActionPushDouble(number);
}

CSwfActionPush* MakeSwfActionPushInteger(int32_t value) {
    auto* push = new CSwfActionPush(7);
    push->integer = value;
    return push;
}

CSwfActionPush* MakeSwfActionPushNull() { return new CSwfActionPush(2); }

CSwfActionPush* MakeSwfActionPushRegister(int32_t reg) {
    auto* push = new CSwfActionPush(4);
    push->reg = reg;
    return push;
}

CSwfActionPush* MakeSwfActionPushBoolean(bool value) {
    auto* push = new CSwfActionPush(5);
    push->truth = value ? 1 : 0;
    return push;
}

CSwfActionPush* MakeSwfActionPushValue(CUnit* constant) {
    // A missing constant still pushes a value, the empty text, so the stack depth stays what the
    // following actions expect.
    if (constant == nullptr) return MakeSwfActionPushString("");
    switch (constant->unitKind) {
        case CUnit::kUnitKindBoolean: return MakeSwfActionPushBoolean(constant->AsBoolean(nullptr));
        case CUnit::kUnitKindNumber: return MakeSwfActionPushNumber(constant->AsNumber(nullptr));
        case CUnit::kUnitKindInteger: return MakeSwfActionPushInteger(constant->AsInteger(nullptr));
        case CUnit::kUnitKindUnsigned:
            return MakeSwfActionPushInteger(static_cast<int32_t>(constant->AsUnsigned(nullptr)));
        default: return MakeSwfActionPushString(constant->AsText(nullptr));
    }
}

CSwfActionGotoFrame* MakeSwfActionGotoFrame(int32_t frame) { return new CSwfActionGotoFrame(frame); }

CSwfActionGetUrl2* MakeSwfActionGetUrl2(int32_t method) { return new CSwfActionGetUrl2(method); }

// ---- DoAction and DoInitAction ----

int32_t CSwfDoAction::GetSize() const {
    int32_t n = 0;
    // The cast relies on AddRecord accepting nothing but actions. The sum leaves out the end byte
    // and the tag header.
    for (int32_t i = 0; i < actions.Count(); ++i) n += static_cast<const CSwfAction*>(actions.At(i))->GetSize();
    return n;
}

void CSwfDoAction::WriteActions(CByteStream& body) const {
    actions.WriteAll(body);
    body.WriteByte(0);  // ActionEndFlag
}

void CSwfDoAction::Write(CByteStream& s) {
    CByteStream body;
    WriteActions(body);
    WriteSwfTagHeader(s, 12, body.length, &body);
}

void CSwfDoInitAction::Write(CByteStream& s) {
    CByteStream body;
    // The sprite id belongs to the tag body and must precede the actions; it is the 2 that this
    // class adds in GetSize.
    body.WriteU16(static_cast<uint32_t>(spriteId));
    WriteActions(body);
    WriteSwfTagHeader(s, 59, body.length, &body);
}
