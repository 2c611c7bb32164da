#include "script/action_script.h"
#include "script/name_intern.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/file.h"
#include "core/object_file.h"
#include "core/pool_alloc.h"
#include "object/array_rows.h"
#include "object/method_table.h"
#include "orvo_core_error/orvo_core_error.h"
#include "object/type_registry.h"
#include "script/keyword_tables.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/syntax_check.h"
#include "script/token_units.h"
#include "script/variables.h"
#include "script/compile.h"
#include "values/runtime/listener_queue.h"
#include "values/value_units.h"

namespace {

const CUnitClass kActionScriptClass = {
    kTypeActionScript, "ActionScript", nullptr, "script", "script", "Object", 0, 0,
    kCapObject | kCapArray | kCapActionScript | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr,
    RegisterActionScriptMethods,
};

XmlLiteralMaker g_xmlLiteralMaker = nullptr;

// Frames that were given back, reused before new ones are made, linked through `below`.
CLocalFrame* g_spareFrames = nullptr;

// A copy of a script constant's value (the table keeps what the value is, so each copy is made afresh).
CUnit* ConstantValue(const ScriptConstantRow& row) {
    switch (row.kind) {
        case ScriptConstantKind::Boolean: return NewBooleanUnit(row.number != 0);
        case ScriptConstantKind::Number: return NewNumberUnit(row.number);
        case ScriptConstantKind::Null: return GetNullUnit();
        case ScriptConstantKind::Undefined: return GetUndefinedUnit();
        case ScriptConstantKind::Text: return NewStringUnit(row.text.c_str());
    }
    return GetNullUnit();
}

CUnit* TakeBlockThunk(void* owner, const std::string& marker) {
    return static_cast<CActionScript*>(owner)->TakeBlock(marker.c_str());
}

void* TakeBlockForScan(void* owner, const std::string& marker) { return TakeBlockThunk(owner, marker); }

// The scanned records of one statement. One array per thread is kept from statement to statement,
// so that it does not grow again for every statement; a tokenize within a tokenize (an XML literal
// maker that compiles) gets an array of its own.
class ScanRecords {
public:
    ScanRecords() : kept_(!t_inUse) {
        if (!kept_) return;
        t_inUse = true;
        t_records.clear();
    }
    ~ScanRecords() {
        if (kept_) t_inUse = false;
    }
    ScanRecords(const ScanRecords&) = delete;
    ScanRecords& operator=(const ScanRecords&) = delete;
    std::vector<LexToken>& Get() { return kept_ ? t_records : own_; }

private:
    static thread_local std::vector<LexToken> t_records;
    static thread_local bool t_inUse;
    bool kept_;
    std::vector<LexToken> own_;
};
thread_local std::vector<LexToken> ScanRecords::t_records;
thread_local bool ScanRecords::t_inUse = false;

// The syntax check's view of a token list.
class CollectionTokenView : public StatementTokenView {
public:
    explicit CollectionTokenView(CCollectionUnit& tokens) : tokens_(tokens) {}
    int Count() const override { return tokens_.Count(); }
    int32_t TypeId(int i) const override { return tokens_.At(i)->GetTypeId(); }
    int32_t Character(int i) const override {
        CUnit* unit = tokens_.At(i);
        if (unit->IsExpression()) return static_cast<CExpressionUnit*>(unit)->character;
        if (IsOperatorToken(unit)) return static_cast<COperatorUnit*>(unit)->id;
        return -1;
    }
    bool IsStatement(int i) const override { return IsStatementToken(tokens_.At(i)); }
    int32_t ScopeBits(int i) const override {
        CUnit* unit = tokens_.At(i);
        return IsStatementToken(unit) ? static_cast<CCommandUnit*>(unit)->modifierBits : 0;
    }
    // The same answers with the token's class asked once.
    void ReadFacts(int i, StatementTokenFacts& facts) const override {
        CUnit* unit = tokens_.At(i);
        const CUnitClass& cls = unit->Class();
        facts.typeId = unit->GetTypeId();
        facts.statement = (cls.caps & kCapCommand) != 0;
        if (cls.caps & kCapExpression)
            facts.character = static_cast<CExpressionUnit*>(unit)->character;
        else if (&cls == &kOperatorUnitClass)
            facts.character = static_cast<COperatorUnit*>(unit)->id;
        else
            facts.character = -1;
        facts.scopeBits = facts.statement ? static_cast<CCommandUnit*>(unit)->modifierBits : 0;
    }
    std::string Text(int i) const override {
        const char* text = tokens_.At(i)->AsText(nullptr);
        return text ? text : "";
    }
    void SetStatementId(int i, int32_t id) override {
        CUnit* unit = tokens_.At(i);
        if (IsStatementToken(unit)) static_cast<CCommandUnit*>(unit)->statementId = id;
    }
    void SetFunctionKindBits(int i, int32_t bits) override {
        CUnit* unit = tokens_.At(i);
        if (IsStatementToken(unit)) static_cast<CCommandUnit*>(unit)->functionKindBits = bits;
    }

private:
    CCollectionUnit& tokens_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frames

void* CLocalFrame::operator new(size_t size) {
    int bytes = static_cast<int>(size);
    return PoolAlloc(bytes, false);
}
void CLocalFrame::operator delete(void* p) { PoolFree(p, 0); }

namespace {

// The shapes of frames: shape 0 has no names; a shape and one more name lead to the next shape.
struct ShapeStep {
    uint32_t shape;
    const char* name;
    bool operator==(const ShapeStep& other) const { return shape == other.shape && name == other.name; }
};
struct ShapeStepHash {
    size_t operator()(const ShapeStep& step) const {
        return std::hash<const void*>()(step.name) ^ (static_cast<size_t>(step.shape) * 0x9E3779B97F4A7C15ull);
    }
};

}  // namespace

uint32_t NextFrameShape(uint32_t shape, const char* interned) {
    // The steps taken lately, by a hash of the step, in front of the table of all of them.
    struct Recent {
        ShapeStep step;
        uint32_t next;
    };
    static Recent recent[64];
    ShapeStep step{shape, interned};
    Recent& slot = recent[ShapeStepHash()(step) & 63];
    if (slot.step == step && slot.step.name) return slot.next;
    // Never destroyed: frames may be released while the program ends.
    static auto* steps = new std::unordered_map<ShapeStep, uint32_t, ShapeStepHash>();
    auto [found, added] = steps->try_emplace(step, static_cast<uint32_t>(steps->size() + 1));
    slot = {step, found->second};
    return found->second;
}

void CLocalFrame::Append(const char* interned, CUnit* value, int32_t typeId, bool step) {
    AddReference(value);
    Added() = CLocalSlot{interned, value, typeId, ScriptItem()};
    ++firstFreeSlot;
    if (step) shape = NextFrameShape(shape, interned);
}

void CLocalFrame::AppendTaking(const char* interned, CUnit* value, bool step) {
    CUnit* stored = value;
    if (value != GetUndefinedUnit() && value->IsSimpleValue() && value->refCount > 0) stored = value->Clone(58);
    Append(interned, stored, -1, step);
}

void CLocalFrame::Grow() {
    int32_t more = allocated < 8 ? 8 : allocated * 2;
    auto* grown = static_cast<CLocalSlot*>(std::realloc(slots, sizeof(CLocalSlot) * more));
    if (!grown) FatalError("Cannot allocate memory");
    slots = grown;
    allocated = more;
}

CUnit* CLocalFrame::MakeUnit(int32_t i) {
    CUnit* unit = BoxScalar(slots[i].plain);
    AddReference(unit);
    slots[i].value = unit;
    return unit;
}

CLocalFrame* NewLocalFrame(int32_t capacity) {
    CLocalFrame* frame = g_spareFrames;
    if (frame)
        g_spareFrames = frame->below;
    else
        frame = new CLocalFrame();
    frame->below = nullptr;
    frame->firstFreeSlot = 1;
    frame->capacity = capacity;
    return frame;
}

void ReleaseLocals(CLocalFrame& frame) {
    for (int32_t i = frame.Count() - 1; i >= 0; --i)
        if (CUnit* unit = frame.slots[i].value) ReleaseReference(unit);
    frame.Clear();
}

void FreeLocalFrame(CLocalFrame* frame) {
    if (!frame) return;
    // A spare frame keeps its arrays, so the next call does not grow them again.
    ReleaseLocals(*frame);
    frame->firstFreeSlot = 1;
    frame->shape = 0;
    frame->scopeObject = nullptr;
    frame->below = g_spareFrames;
    g_spareFrames = frame;
}

// ---------------------------------------------------------------------------------------------
// Construction and life

namespace {

// The script class's descriptor, which every new script takes in one step.
const CObjectDescriptor* ActionScriptChain() {
    static const CObjectDescriptor* const chain =
        CArray::ArrayChain()->WithType(kTypeActionScript)->WithClassName("ActionScript");
    return chain;
}

}  // namespace

CActionScript::CActionScript(uint32_t flag)
    : CArray(false, kInlineRecords, ActionScriptChain(), inlineRecords_) {
    // What InitType sets that the members do not start with.
    currentFrame = &baseFrame_;
    result = GetNullUnit();
    if (flag == 0) return;
    // The array's rows and "text" after them, as the array part and a DeclareNew of "text" would
    // store them. Most scripts never get any text: they all start with one shared empty text, which
    // is never changed in place (SetText writes into a text of the script's own).
    constexpr int32_t kRows = kArrayDeclaredRows + 1;
    static_assert(kInlineRecords >= kRows, "the declared rows fit the script's own records");
    // The records as DeclarePreparedRows would store them, prepared once. Every row holds a shared
    // default and none is assigned last; the script's own table is empty and has room for them: a
    // new script copies them, nothing more. A shared default's count only has to stay far from 0, so
    // the references of the rows are taken ahead for a batch of scripts at a time, as
    // DeclarePreparedRows does: then each count exceeds its holders by what the batch has left.
    struct FreshRows {
        CPropertyRecord records[kRows];
        mutable int32_t countedAhead = 0;
    };
    static const FreshRows fresh = [] {
        // Held by a plain pointer that outlives the prepared rows, so the text stays reachable to the end.
        static CUnit* const emptyText = MakeSharedDefault(NewStringUnit(nullptr));
        CNewPropertyRow rows[kRows];
        const CNewPropertyRow* arrayRows = DeclaredArrayRows();
        for (int32_t k = 0; k < kArrayDeclaredRows; ++k) rows[k] = arrayRows[k];
        rows[kArrayDeclaredRows] = {"text", emptyText, 1, kPropertyText};
        const CPreparedRows prepared = PrepareRows(rows, kRows);
        FreshRows made;
        for (int32_t k = 0; k < kRows; ++k) {
            made.records[k] = prepared.records[k];
            if (!IsSharedDefault(made.records[k].value) || (made.records[k].flags & kPropNoReference)) InternalError();
        }
        if (prepared.assignedLast) InternalError();
        return made;
    }();
    std::memcpy(static_cast<void*>(inlineRecords_), fresh.records, sizeof fresh.records);
    if (StartsSharedDefaultBatch(fresh.countedAhead)) [[unlikely]] {
        for (const CPropertyRecord& record : fresh.records) record.value->refCount += kSharedDefaultBatch;
    }
    TakeInlineRecords(kRows);
    DeclaredArrayRowsAt(0);
}

CScriptRuntime::CScriptRuntime() {
    SetNotCounted(&statements);
    SetNotCounted(&blockUnits);
    SetNotCounted(&withObjects);
}

CScriptRuntime::~CScriptRuntime() {
    savedLevels1.Free();
    savedLevels2.Free();
    blockMarkers.Clear();
    blockUnits.Clear();
    withObjects.Clear();
    abcOperands.Free();
    hiddenVariables.Free();
}

void* CScriptRuntime::operator new(size_t size) {
    int bytes = static_cast<int>(size);
    return PoolAlloc(bytes, false);
}
void CScriptRuntime::operator delete(void* p) { PoolFree(p, 0); }

CScriptRuntime& CActionScript::MakeRuntime() {
    runtime_ = std::make_unique<CScriptRuntime>();
    return *runtime_;
}

void CActionScript::InitType() {
    compiled = 0;
    lowered = 0;
    debuggerHook = 1;
    nextLocalNumber = 1;
    if (runtime_) runtime_->nestingLevel1 = runtime_->nestingLevel2 = runtime_->nestingLevel3 = 1;
    if (!currentFrame) currentFrame = &baseFrame_;
    runState = -1;
    result = GetNullUnit();
}

void CActionScript::InitFromText(const char* text, CObject* holder) {
    SetText(text);
    if (holder) {
        bool known = false;
        for (int32_t i = 0; i < ReferrerCount(); ++i) known = known || ReferrerAt(i) == holder;
        if (!known) AddReferrer(holder);
    }
}

void CActionScript::PreDestroy() {
    Reset();
    CArray::PreDestroy();
}

CActionScript::~CActionScript() {
    Reset();
    // Reset took every pushed frame off: what is left is the script's own frame.
    if (currentFrame == &baseFrame_)
        ReleaseLocals(baseFrame_);
    else
        FreeLocalFrame(currentFrame);
    currentFrame = nullptr;
    if (result && result != GetNullUnit()) ReleaseReference(result);
    result = nullptr;
    runtime_.reset();
}

const CUnitClass& CActionScript::Class() const { return kActionScriptClass; }

CUnit* CActionScript::Clone(uint32_t flags) {
    CActionScript* copy = new CActionScript(flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    return copy;
}

CUnit* CActionScript::CloneForLoad() {
    // What Clone(kCloneFresh) makes: a fresh script that counts this one as its constructor object
    // (such a clone copies no property and no item).
    CActionScript* copy = new CActionScript(kCloneFresh);
    copy->constructorObject = constructorObject != nullptr ? constructorObject : this;
    return copy;
}

bool CActionScript::Load(CObjectFile& file) {
    constexpr uint32_t kArrayScriptVersion = 20021024;
    if (file.Version() >= kArrayScriptVersion) return CArray::Load(file);
    return CObject::Load(file);
}

void CActionScript::Reset() {
    CScriptRuntime* runtime = runtime_.get();
    if (runtime) {
        runtime->statements.Clear();
        CVector& hiddenVariables = runtime->hiddenVariables;
        for (int32_t i = hiddenVariables.Count() - 1; i >= 0; --i)
            ReleaseReference(static_cast<CUnit*>(hiddenVariables.GetPointer(i)));
        hiddenVariables.Free();
    }
    while (savedFrameCount > 0) PopFrame(0);
    ClearWithObjects();
    if (runtime) {
        runtime->blockMarkers.Clear();
        runtime->blockUnits.Clear();
    }
    compiled = 0;
    lowered = 0;
    // Listener calls waiting for this script's functions would run code that is gone.
    RemoveQueuedCallsOfScript(this);
}

const char* CActionScript::GetText() {
    int32_t index = FindProperty("text");
    if (index < 0) return "";
    return PropertyValue(index)->AsText(nullptr);
}

bool CActionScript::HoldsScriptCode() {
    const char* text = GetText();
    return (text != nullptr && *text != 0) || compiled != 0;
}

void CActionScript::SetText(const char* text) {
    int32_t index = FindProperty("text");
    if (index < 0) {
        DeclareText("text", text, 1);
        return;
    }
    OwnValueAt(index)->AssignText(text, nullptr);
}

bool CActionScript::ImportTextFile(const char* name) {
    EditSide().fileName = name;
    CFile file(0);
    const char* text = file.ReadText(name);
    if (!text) return false;
    SetText(text);
    modified = 0;
    return true;
}

void SetXmlLiteralMaker(XmlLiteralMaker maker) { g_xmlLiteralMaker = maker; }

// ---------------------------------------------------------------------------------------------
// Block markers

const char* CActionScript::AddBlockMarker(CUnit* block) {
    static char marker[16];
    // A running number of this script's that no live block of it shares; at most eight hexadecimal
    // digits. Counted per script, so that a script's markers do not depend on what others compiled.
    CScriptRuntime& runtime = Runtime();
    uint32_t identity;
    do {
        identity = ++runtime.blockNumber;
        // Byte 6, the number in upper-case hexadecimal digits, byte 7.
        char digits[8];
        int n = 0;
        for (uint32_t rest = identity; n == 0 || rest != 0; rest >>= 4) digits[n++] = "0123456789ABCDEF"[rest & 15];
        int at = 0;
        marker[at++] = 6;
        while (n > 0) marker[at++] = digits[--n];
        marker[at++] = 7;
        marker[at] = 0;
    } while (runtime.blockMarkers.Find(marker) >= 0);
    runtime.blockUnits.Push(block);
    runtime.blockMarkers.Add(marker);
    return marker;
}

CUnit* CActionScript::TakeBlock(const char* marker) {
    if (!runtime_) return nullptr;  // no marker was ever made
    int32_t i = runtime_->blockMarkers.Find(marker);
    if (i < 0) return nullptr;
    runtime_->blockMarkers.RemoveAt(i);
    CUnit* block = runtime_->blockUnits.At(i);
    AddReference(block);
    runtime_->blockUnits.RemoveAt(i);
    return block;
}

// ---------------------------------------------------------------------------------------------
// Tokens

bool CActionScript::Tokenize(const char* text, CCollectionUnit& tokens, int32_t exportMode, CScriptContext* ctx) {
    ScanRecords records;
    std::vector<LexToken>& scanned = records.Get();
    bool ok = ScanStatement(text, scanned, exportMode, ctx, TakeBlockForScan, this);
    tokens.items.ReservePointers(tokens.Count() + static_cast<int32_t>(scanned.size()));
    for (LexToken& t : scanned) {
        CUnit* unit = nullptr;
        switch (t.what) {
            case LexTokenClass::Expression: {
                CExpressionUnit* token = NewExpressionUnit(t.kind, t.character, t.value, t.name.data(),
                                                           static_cast<int32_t>(t.name.size()));
                for (const std::string& part : t.nameParts) token->nameParts.Add(part.c_str());
                unit = token;
                break;
            }
            case LexTokenClass::Operator:
                unit = NewOperatorUnit(t.kind, t.character, t.value);
                break;
            case LexTokenClass::Statement:
                unit = NewCommandUnit(t.kind, t.name.data(), static_cast<int32_t>(t.name.size()), t.scopeBits, t.value);
                break;
            case LexTokenClass::Declaration: {
                CDefineVariable* declaration = NewDefineVariableUnit(t.name.c_str(), t.typeName.c_str());
                declaration->scopeBits = t.scopeBits;
                declaration->hasInitialValue = t.initialised;
                unit = declaration;
                break;
            }
            case LexTokenClass::Number:
                unit = NewNumberUnit(t.number);
                break;
            case LexTokenClass::Unsigned:
                unit = NewUnsignedUnit(t.unsignedValue);
                break;
            case LexTokenClass::String:
                unit = NewStringUnit(t.name.c_str());
                break;
            case LexTokenClass::Constant:
                unit = ConstantValue(*FindScriptConstant(t.name.c_str()));
                break;
            case LexTokenClass::Xml:
                unit = g_xmlLiteralMaker ? g_xmlLiteralMaker(t.name.c_str(), ctx) : nullptr;
                if (!unit) unit = NewStringUnit(t.name.c_str());
                break;
            case LexTokenClass::Meta:
                unit = NewMetaStatement();
                break;
            case LexTokenClass::Block:
                unit = static_cast<CUnit*>(t.block);
                break;
        }
        tokens.Push(unit);
        if (t.what == LexTokenClass::Block) ReleaseReference(unit);
    }
    return ok;
}

bool CheckStatementSyntax(CCollectionUnit& tokens, CScriptContext* ctx) {
    CollectionTokenView view(tokens);
    return CheckStatementSyntax(view, ctx);
}

// ---------------------------------------------------------------------------------------------
// Frames and locals

int32_t CActionScript::FindLocalIndex(const char* name) const {
    if (!currentFrame || currentFrame->Count() == 0 || !name) return -1;
    // A short frame is searched by its names' texts, which costs less than hashing the name. Its names
    // are interned (one copy per text), so the first slot of the text is the one the interned name
    // would find.
    constexpr int32_t kShortFrame = 16;
    const int32_t n = currentFrame->Count();
    if (n <= kShortFrame) {
        for (int32_t i = 0; i < n; ++i) {
            const char* slotName = currentFrame->NameAt(i);
            if (slotName[0] == name[0] && strcmp(slotName, name) == 0) return i;
        }
        return -1;
    }
    // Every name of a frame is interned: a name never interned is in no frame.
    const char* interned = FindInternedScriptName(name);
    return interned ? currentFrame->FindInterned(interned) : -1;
}

int32_t CActionScript::FindLocal(const char* name) const {
    int32_t i = FindLocalIndex(name);
    return i < 0 ? -1 : i + 1;
}

int32_t CActionScript::LocalTypeId(int32_t slot) const {
    if (!currentFrame || slot < 1 || slot > currentFrame->Count()) return -1;
    return currentFrame->slots[slot - 1].typeId;
}

int32_t CActionScript::FindOrAddLocal(const char* name, int32_t typeId) {
    return FindOrAddLocalInterned(InternScriptName(name), typeId);
}

int32_t CActionScript::FindOrAddLocalInterned(const char* interned, int32_t typeId) {
    int32_t i = currentFrame->FindInterned(interned);
    if (i >= 0) return i;
    currentFrame->Append(interned, GetUndefinedUnit(), typeId);
    return currentFrame->Count() - 1;
}

bool CActionScript::BindParameter(const char* interned, CUnit* value, CScriptContext* ctx) {
    int32_t i = currentFrame->FindInterned(interned);
    if (i >= 0) return SetLocal(i + 1, value, ctx);
    currentFrame->AppendTaking(interned, value);
    return true;
}

int32_t CActionScript::AddTemporaryLocal(int32_t typeId) {
    currentFrame->Append(InternScriptName("__rx__"), GetUndefinedUnit(), typeId);
    return currentFrame->Count();
}

CUnit* CActionScript::UndefinedLocal() { return GetUndefinedUnit(); }

const char* CActionScript::LocalName(int32_t slot) const {
    if (!currentFrame || slot < 1 || slot > currentFrame->Count()) return "";
    return currentFrame->NameAt(slot - 1);
}

bool CActionScript::SetLocal(int32_t slot, CUnit* value, CScriptContext* ctx) {
    if (!currentFrame || slot < 1 || slot > currentFrame->Count()) return false;
    CUnit* stored = currentFrame->UnitAt(slot - 1);
    bool ok = AssignTypedSlot(stored, LocalTypeId(slot), value, "variable", LocalName(slot), ctx);
    currentFrame->slots[slot - 1].value = stored;
    return ok;
}

bool CActionScript::SetLocalByName(const char* name, CUnit* value, CScriptContext* ctx) {
    return SetLocal(FindOrAddLocal(name, -1) + 1, value, ctx);
}

int32_t CActionScript::NextLocalNumber() {
    if (currentFrame && nextLocalNumber < currentFrame->firstFreeSlot) nextLocalNumber = currentFrame->firstFreeSlot;
    return nextLocalNumber;
}

int32_t CActionScript::TakeLocalNumber() {
    int32_t number = NextLocalNumber();
    ++nextLocalNumber;
    return number;
}

void CActionScript::SaveNestingLevels() {
    CScriptRuntime& runtime = Runtime();
    runtime.savedLevels1.PushInt(runtime.nestingLevel1);
    runtime.savedLevels2.PushInt(runtime.nestingLevel2);
    runtime.nestingLevel1 = 1;
    runtime.nestingLevel2 = 1;
}

void CActionScript::RestoreNestingLevels() {
    CScriptRuntime& runtime = Runtime();
    if (runtime.savedLevels1.Count() > 0) runtime.nestingLevel1 = runtime.savedLevels1.PopInt();
    if (runtime.savedLevels2.Count() > 0) runtime.nestingLevel2 = runtime.savedLevels2.PopInt();
}

CDefineVariable* CActionScript::MakeHiddenVariable(const char* typeName, int32_t& position) {
    CVector& hiddenVariables = Runtime().hiddenVariables;
    position = hiddenVariables.Count();
    char name[16];
    snprintf(name, sizeof name, "#%d", position);
    CDefineVariable* variable = NewDefineVariableUnit(name, typeName);
    variable->scopeBits = kScopeLocal;
    AddReference(variable);
    hiddenVariables.PushPointer(variable);
    return variable;
}

int32_t CActionScript::HiddenVariableSlot(int32_t position, int32_t& typeId) {
    CDefineVariable* variable = static_cast<CDefineVariable*>(Runtime().hiddenVariables.GetPointer(position));
    typeId = TypeIdFromName(variable->typeName.data);
    return variable->slot + 1;
}

CResultUnit* CActionScript::HiddenVariableReference(int32_t position) {
    int32_t typeId;
    return NewLocalReference(this, HiddenVariableSlot(position, typeId));
}

CUnit* CActionScript::FindWithObjectForName(const char* name, CUnit* thisObject) {
    CCollectionUnit& withObjects = Runtime().withObjects;
    for (int32_t i = withObjects.Count() - 1; i >= 0; --i) {
        CUnit* object = withObjects.At(i);
        // An XML value in scope (a filter condition's item) answers the names of its children.
        if ((object->IsObject() || object->GetTypeId() == kTypeXML) && object->HasProperty(name)) return object;
    }
    return thisObject;
}

CUnit* CActionScript::FindWithObjectForMethod(const char* name, CUnit* thisObject) {
    CCollectionUnit& withObjects = Runtime().withObjects;
    for (int32_t i = withObjects.Count() - 1; i >= 0; --i) {
        CUnit* object = withObjects.At(i);
        if (HasMethod(name, object)) return object;
    }
    return thisObject;
}

CUnit* CActionScript::MethodCallBase(const char* name, CUnit* thisObject) {
    CUnit* base = withObjectCount > 0 ? FindWithObjectForMethod(name, thisObject) : thisObject;
    CUnit* outer = base == thisObject ? FunctionScopeObject(thisObject) : nullptr;
    if (outer && !(thisObject && (thisObject->HasProperty(name) || HasMethod(name, thisObject))) &&
        (outer->HasProperty(name) || HasMethod(name, outer)))
        return outer;
    return base;
}

// The frame and the records kept in the script's block must leave it in its allocator size class.
static_assert(sizeof(CActionScript) <= 384);
