// AVM1 action records and the DoAction and DoInitAction tags that hold them. An action code below 0x80
// is one byte; from 0x80 on it is followed by a 16-bit payload length and the payload. Every record
// knows its encoded size, so branch offsets and block lengths can be summed before anything is written.
#pragma once

#include <cstdint>

#include "core/string_list.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "swf/swf_record.h"

class CUnit;

class CSwfAction : public CSwfRecord {
public:
    // Actions are made by the thousand and every one of them sets all its fields: their blocks are
    // not cleared first. A field added to an action needs an initialiser.
    static void* operator new(size_t size) { return AllocSwfRecordUncleared(size); }

    virtual int32_t GetSize() const { return 1; }
    virtual bool IsIf() const { return false; }
    virtual bool IsJump() const { return false; }
    virtual bool IsCode(int32_t code) const { (void)code; return false; }
};

// One-byte actions (Pop 0x17, GetVariable 0x1C, Trace 0x26, CallMethod 0x52 ...).
class CSwfActionCode : public CSwfAction {
public:
    explicit CSwfActionCode(int32_t actionCode) : code(actionCode) {}
    void Write(CByteStream& stream) override;
    bool IsCode(int32_t c) const override { return c == code; }
    int32_t code;
};

// Push of one value. Types: 0 text, 1 32-bit float, 2 null, 3 undefined, 4 register, 5 truth value,
// 6 64-bit double (high 32-bit word first), 7 32-bit integer.
class CSwfActionPush : public CSwfAction {
public:
    explicit CSwfActionPush(int32_t valueType) : type(valueType) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override;

    int32_t type;
    CString text;
    float number = 0;
    double wide = 0;  // type 6
    int32_t integer = 0;
    int32_t reg = 0;
    int32_t truth = 0;
};

// One Push of several 32-bit floats.
class CSwfActionPushFloats : public CSwfAction {
public:
    void Add(double x) { numbers.PushDouble(x); }
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override { return 3 + 5 * numbers.Count(); }
    CVector numbers;
};

// Actions with a fixed payload: GotoFrame (0x81, frame), StoreRegister (0x87, register), With (0x94,
// block size), Jump (0x99, offset), GetURL2 (0x9A, method byte), If (0x9D, offset), WaitForFrame2 (0x8D,
// skip count) and GotoFrame2 (0x9F, flags).
class CSwfActionGotoFrame : public CSwfAction {
public:
    explicit CSwfActionGotoFrame(int32_t f) : frame(f) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override { return 5; }
    int32_t frame;
};

class CSwfActionStoreRegister : public CSwfAction {
public:
    explicit CSwfActionStoreRegister(int32_t r) : reg(r) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override { return 4; }
    int32_t reg;
};

class CSwfActionWith : public CSwfAction {
public:
    explicit CSwfActionWith(int32_t size) : blockSize(size) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override { return 5; }
    int32_t blockSize;
};

class CSwfActionJump : public CSwfAction {
public:
    explicit CSwfActionJump(int32_t offset = 0) : branchOffset(offset) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override { return 5; }
    bool IsJump() const override { return true; }
    int32_t branchOffset;
};

class CSwfActionIf : public CSwfAction {
public:
    explicit CSwfActionIf(int32_t offset = 0) : branchOffset(offset) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override { return 5; }
    bool IsIf() const override { return true; }
    int32_t branchOffset;
};

class CSwfActionGetUrl2 : public CSwfAction {
public:
    explicit CSwfActionGetUrl2(int32_t m) : method(m) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override { return 4; }
    int32_t method;
};

// GotoLabel (0x8C): go to the frame with this label.
class CSwfActionGotoLabel : public CSwfAction {
public:
    explicit CSwfActionGotoLabel(const char* frameLabel) : label(frameLabel) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override { return 4 + label.length; }
    CString label;
};

// DefineFunction (0x9B): the record is the header; the body follows as the next records of the list.
class CSwfActionDefineFunction : public CSwfAction {
public:
    explicit CSwfActionDefineFunction(const char* functionName) : name(functionName) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override;
    virtual void WritePayload(CByteStream& payload) const;
    void CheckFields() const;

    CString name;
    CStringList parameters;
    int32_t bodySize = 0;
};

// DefineFunction2 (0x8E): parameters in registers 1, 2 ... (2, 3 ... with PreloadThis, flag bit 0).
class CSwfActionDefineFunction2 : public CSwfActionDefineFunction {
public:
    explicit CSwfActionDefineFunction2(const char* functionName) : CSwfActionDefineFunction(functionName) {}
    void WritePayload(CByteStream& payload) const override;
    void Write(CByteStream& stream) override;

    int32_t registerCount = 1;
    int32_t flags = 0;
};

// Ready-made action bytes from a template, written as they stand.
class CSwfActionBytes : public CSwfAction {
public:
    CSwfActionBytes(const uint8_t* data, int32_t n) { bytes.WriteBytes(data, n); }
    void Write(CByteStream& stream) override { stream.WriteStream(bytes); }
    int32_t GetSize() const override { return bytes.length; }
    CByteStream bytes;
};

// ---- makers ----
CSwfActionCode* MakeSwfAction(int32_t code);
CSwfActionPush* MakeSwfActionPushString(const char* text);
CSwfActionPush* MakeSwfActionPushFloat(double number);
// A number that keeps its value: an integer (type 7) when whole and in range, a 32-bit float (type 1)
// when that float is exact, else a double (type 6).
CSwfActionPush* MakeSwfActionPushNumber(double number);
CSwfActionPush* MakeSwfActionPushDouble(double number);
CSwfActionPush* MakeSwfActionPushInteger(int32_t value);
CSwfActionPush* MakeSwfActionPushNull();
CSwfActionPush* MakeSwfActionPushRegister(int32_t reg);
CSwfActionPush* MakeSwfActionPushBoolean(bool value);
// By the constant's kind: truth value type 5, a number as MakeSwfActionPushNumber, integer or unsigned
// type 7, else its text.
CSwfActionPush* MakeSwfActionPushValue(CUnit* constant);
CSwfActionGotoFrame* MakeSwfActionGotoFrame(int32_t frame);
CSwfActionGetUrl2* MakeSwfActionGetUrl2(int32_t method);

// ---- tags ----

// DoAction (tag 12): the actions and an end byte.
class CSwfDoAction : public CSwfRecord {
public:
    void AddRecord(CSwfAction* action) { actions.Add(action); }
    void Write(CByteStream& stream) override;
    virtual int32_t GetSize() const;

    CSwfRecordList actions;

protected:
    void WriteActions(CByteStream& body) const;
};

// DoInitAction (tag 59): the sprite it initialises, the actions and an end byte.
class CSwfDoInitAction : public CSwfDoAction {
public:
    explicit CSwfDoInitAction(int32_t id) : spriteId(id) {}
    void Write(CByteStream& stream) override;
    int32_t GetSize() const override { return CSwfDoAction::GetSize() + 2; }

    int32_t spriteId;
};
