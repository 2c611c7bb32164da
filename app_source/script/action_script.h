// CActionScript (script class "ActionScript", type id 320): the object that carries one piece of
// script code through its whole life: the source text (its "text" property), the compiled statement
// list, and the run-time state the interpreter needs (local-variable frames, the callers of open
// frames, the objects of enclosing with statements, the result).
#pragma once

#include <cstdlib>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/string_list.h"
#include "core/vector.h"
#include "object/array.h"
#include "script/compiled_units.h"
#include "script/operators.h"
#include "values/collection_unit.h"

class CCodeString;
class CDefineVariable;
class CExportScriptParts;
class CResultUnit;
class CScriptExport;

constexpr int32_t kTypeActionScript = 320;

// Binding modes: 1 and 2 run the interpreter (2 for statements, which may use locals); 4 is the
// source writer's code-generation mode and 0x80 that of the byte-code compilers.
enum : int32_t {
    kBindRun = 1,
    kBindStatement = 2,
    kBindSource = 4,
    kBindByteCode = 0x80,
};
// Binding flags.
enum : int32_t {
    kBindStopAtComma = 1,
    kBindReverseList = 2,
    kBindValueWanted = 4,
    kBindWholeStatement = 8,
};

// The shape of a frame of the given shape after one more name.
uint32_t NextFrameShape(uint32_t shape, const char* interned);

// One local variable of a frame.
struct CLocalSlot {
    const char* name;  // interned (InternScriptName), so a name is found by its pointer
    CUnit* value;      // held with a reference; null where an untyped slot holds a plain number
    int32_t typeId;    // -1 for untyped
    // The plain number of a slot whose unit is null. Such a slot stands for a Number, Integer,
    // Unsigned or Boolean that only the frame holds; its unit is made when somebody asks for it.
    ScriptItem plain;
};

// One frame of local variables; slots count from 1.
struct CLocalFrame {
    int32_t firstFreeSlot = 1;
    int32_t capacity = 4;
    // Frames with the same names in the same order have the same shape (0: no names), so what a
    // name means in a frame can be kept while the frame keeps its shape.
    uint32_t shape = 0;
    CLocalSlot* slots = nullptr;
    int32_t count = 0;
    int32_t allocated = 0;
    CLocalFrame* below = nullptr;  // the frame it hides (a spare frame: the next spare one)
    // The object a called function was written in, when it runs on another one (o.f() with f set on
    // o from elsewhere): names o lacks are looked up there.
    CUnit* scopeObject = nullptr;

    CLocalFrame() = default;
    ~CLocalFrame() { std::free(slots); }
    CLocalFrame(const CLocalFrame&) = delete;
    CLocalFrame& operator=(const CLocalFrame&) = delete;

    // Appends a local variable (the frame takes a reference on the value). Without `step` the caller
    // sets the shape the new names lead to.
    void Append(const char* interned, CUnit* value, int32_t typeId, bool step = true);
    // Appends an untyped local variable that takes the value as a new local holding undefined takes
    // any value: a simple value somebody else holds is copied, anything else is taken as it is.
    void AppendTaking(const char* interned, CUnit* value, bool step = true);
    // Appends an untyped local variable holding a plain number.
    void AppendPlain(const char* interned, const ScriptItem& value, bool step = true) {
        Added() = CLocalSlot{interned, nullptr, -1, value};
        ++firstFreeSlot;
        if (step) shape = NextFrameShape(shape, interned);
    }
    // The unit of slot i (counted from 0), made from its plain number when it has none.
    CUnit* UnitAt(int32_t i) {
        CUnit* unit = slots[i].value;
        return unit ? unit : MakeUnit(i);
    }
    CUnit* MakeUnit(int32_t i);
    int32_t Count() const { return count; }
    // Forgets every slot (their units are the caller's to release); the storage stays for reuse.
    void Clear() { count = 0; }
    const char* NameAt(int32_t i) const { return slots[i].name; }
    // The index of an interned name, -1 when the frame has none of that name.
    int32_t FindInterned(const char* interned) const {
        for (int32_t i = 0, n = Count(); i < n; ++i)
            if (slots[i].name == interned) return i;
        return -1;
    }

    static void* operator new(size_t size);
    static void operator delete(void* p);

private:
    CLocalSlot& Added() {
        if (count == allocated) Grow();
        return slots[count++];
    }
    void Grow();
};

// A frame, taken from the frames given back when there is one.
CLocalFrame* NewLocalFrame(int32_t capacity);
// Releases what the frame holds and keeps it for reuse.
void FreeLocalFrame(CLocalFrame* frame);
// Releases the values of the frame's locals and empties it (its arrays stay).
void ReleaseLocals(CLocalFrame& frame);

// What only a script that compiles or runs uses: its compiled statements, the markers of blocks it is
// compiling, the objects of open with statements, its hidden variables and the like. A script that is
// only made, loaded, saved, copied and destroyed never has one; the first use makes it, once, and it
// lives as long as the script.
struct CScriptRuntime {
    int32_t nestingLevel1 = 1;
    int32_t nestingLevel2 = 1;
    int32_t nestingLevel3 = 1;
    CVector savedLevels1;
    CVector savedLevels2;
    CScriptUnit statements;
    CStringList blockMarkers;
    CCollectionUnit blockUnits;
    uint32_t blockNumber = 0;  // the number of the last block marker made
    CCollectionUnit withObjects;
    CVector abcOperands;
    CVector hiddenVariables;  // CDefineVariable units, each held with a reference
    CStringList* extraDefines = nullptr;
    ScriptItem plainResult;  // the script's result when its hasPlainResult is set

    CScriptRuntime();
    ~CScriptRuntime();
    CScriptRuntime(const CScriptRuntime&) = delete;
    CScriptRuntime& operator=(const CScriptRuntime&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* p);
};

class CActionScript : public CArray {
public:
    uint8_t compiled = 0;
    uint8_t lowered = 0;
    uint8_t debuggerHook = 1;
    uint8_t hasPlainResult = 0;  // the result is the runtime's plainResult, a plain number in place of a unit
    int32_t nextLocalNumber = 1;
    int32_t savedFrameCount = 0;          // frames below the current one
    int32_t runState = -1;
    // The objects of the open with statements: the runtime's withObjects, counted here so that
    // running code asks whether there are any in one step. Change them only through the calls below.
    int32_t withObjectCount = 0;
    CLocalFrame* currentFrame = nullptr;  // the frames it hides hang below it
    CUnit* result = nullptr;

    // The compiling and running part, made on first use.
    CScriptRuntime& Runtime() { return runtime_ ? *runtime_ : MakeRuntime(); }
    // The part when it was made, else null.
    CScriptRuntime* RuntimeIfMade() const { return runtime_.get(); }

    // The with-objects: the list holds a reference on each.
    void PushWithObject(CUnit* object) {
        Runtime().withObjects.Push(object);
        ++withObjectCount;
    }
    void PopWithObject() {
        runtime_->withObjects.PopAndRelease();
        --withObjectCount;
    }
    void ClearWithObjects() {
        if (runtime_) runtime_->withObjects.Clear();
        withObjectCount = 0;
    }

private:
    std::unique_ptr<CScriptRuntime> runtime_;
    // The script's own frame, the bottom of currentFrame's chain from construction on, and the
    // records of its first properties (the array's three and "text"): both live in the script's
    // block, which its allocator size class has room for.
    static constexpr int32_t kInlineRecords = 4;
    CLocalFrame baseFrame_;
    CPropertyRecord inlineRecords_[kInlineRecords];

    [[gnu::noinline]] CScriptRuntime& MakeRuntime();

public:

    explicit CActionScript(uint32_t flag = 1);
    ~CActionScript() override;
    void PreDestroy() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    CUnit* CloneForLoad() override;
    // Files of 20021024 and newer hold a script unit as an array, older ones as a plain object.
    bool Load(CObjectFile& file) override;

    // A change of the text marks the document modified (compile.cpp).
    void AfterPropertyChange(int32_t index) override;

    void InitFromText(const char* text, CObject* holder);
    void InitType();
    void Reset() override;
    const char* GetText();
    void SetText(const char* text);
    bool HoldsScriptCode() override;
    // Reads a text file into the text property; false (nothing changed but the file name) when the
    // file cannot be read.
    bool ImportTextFile(const char* fileName);

    // Block markers: the text that stands for a compiled brace block in a statement text.
    const char* AddBlockMarker(CUnit* block);
    // The unit of a marker, taken out of the lists (the caller receives the list's reference); null
    // when the marker is not known.
    CUnit* TakeBlock(const char* marker);

    // Appends the tokens of one statement text to the list; false after a fatal lexical error.
    bool Tokenize(const char* text, CCollectionUnit& tokens, int32_t exportMode, CScriptContext* ctx);

    // Frames and locals.
    void PushFrame(void* caller) {
        CLocalFrame* frame = NewLocalFrame(250);
        frame->below = currentFrame;
        (void)caller;  // what opens the frame; the frame keeps nothing of it
        frame->scopeObject = nullptr;
        currentFrame = frame;
        ++savedFrameCount;
    }
    void PopFrame(int32_t mode) {
        (void)mode;
        if (savedFrameCount == 0) return;
        --savedFrameCount;
        CLocalFrame* frame = currentFrame;
        if (nextLocalNumber < frame->firstFreeSlot) nextLocalNumber = frame->firstFreeSlot;
        currentFrame = frame->below;
        FreeLocalFrame(frame);
    }
    int32_t FindLocal(const char* name) const;
    int32_t FindLocalIndex(const char* name) const;
    // The same for a name already interned (InternScriptName).
    int32_t FindLocalInterned(const char* interned) const {
        return currentFrame ? currentFrame->FindInterned(interned) + 1 : -1;
    }
    int32_t LocalTypeId(int32_t slot) const;
    int32_t FindOrAddLocal(const char* name, int32_t typeId);
    int32_t FindOrAddLocalInterned(const char* interned, int32_t typeId);
    // Sets the untyped local of that interned name, adding it when the frame has none, as
    // SetLocal(FindOrAddLocal(name, -1) + 1, value) does.
    bool BindParameter(const char* interned, CUnit* value, CScriptContext* ctx);
    int32_t AddTemporaryLocal(int32_t typeId);
    CUnit* GetLocal(int32_t slot) const {
        if (!currentFrame || slot < 1 || slot > currentFrame->Count()) return UndefinedLocal();
        return currentFrame->UnitAt(slot - 1);
    }
    const char* LocalName(int32_t slot) const;
    bool SetLocal(int32_t slot, CUnit* value, CScriptContext* ctx);
    bool SetLocalByName(const char* name, CUnit* value, CScriptContext* ctx);
    int32_t NextLocalNumber();
    int32_t TakeLocalNumber();
    void SaveNestingLevels();
    void RestoreNestingLevels();
    CDefineVariable* MakeHiddenVariable(const char* typeName, int32_t& position);
    int32_t HiddenVariableSlot(int32_t position, int32_t& typeId);
    CResultUnit* HiddenVariableReference(int32_t position);

    // Binding and evaluation.
    int32_t BindExpression(CCollectionUnit& tokens, CCollectionUnit& out, CUnit* thisObject, int32_t& index,
                           int32_t mode, int32_t frameKind, int32_t flags, CScriptContext* ctx);
    bool EvaluateBoundExpression(CCollectionUnit& values, CCollectionUnit& bound, CUnit* thisObject, bool resultWanted,
                                 CScriptContext* ctx);
    bool EvaluateOrReport(CCollectionUnit& values, CCollectionUnit& bound, CUnit* thisObject, bool resultWanted,
                          CScriptContext* ctx);
    CUnit* FindWithObjectForName(const char* name, CUnit* thisObject);
    CUnit* FindWithObjectForMethod(const char* name, CUnit* thisObject);
    // The object the script's top level runs on while it runs (its frame's scope object), else null.
    CUnit* TopLevelThis() const { return baseFrame_.scopeObject; }
    void SetTopLevelThis(CUnit* object) { baseFrame_.scopeObject = object; }
    // The object the running function was written in when it runs on another this-object, else null.
    CUnit* FunctionScopeObject(CUnit* thisObject) const {
        CUnit* outer = currentFrame ? currentFrame->scopeObject : nullptr;
        return outer != thisObject ? outer : nullptr;
    }
    // Where a call by name goes: a with-object that has the method, else the this-object, else the
    // object the running function was written in when only that one has it.
    CUnit* MethodCallBase(const char* name, CUnit* thisObject);

    // Appends the ActionScript 2 or 3 text of a compiled statement list (as_output.cpp).
    bool WriteActionScript(CScriptUnit* list, CCodeString& out, int32_t exportMode, CObject* thisObject,
                           CScriptExport* exportObject, CExportScriptParts* parts, int32_t writerFlags,
                           CScriptContext* ctx);

private:
    void ReleaseFrame(CLocalFrame* frame);
    static CUnit* UndefinedLocal();
};

// Makes the value of an XML literal from its text; installed by the XML value classes. Until one is
// installed, an XML literal stands as a String holding its text.
using XmlLiteralMaker = CUnit* (*)(const char* text, CScriptContext* ctx);
void SetXmlLiteralMaker(XmlLiteralMaker maker);

// Finds the element a script names: kind 180 (and 182, 183) the unique element of that name under the
// root, 181 the object at that path, 160 the unique Sound of that name; null when nothing is found. The
// default uses the object tree's lookups for 180 and 181, which report a missing or ambiguous name
// themselves; setting null puts the default back.
using ElementLookup = CObject* (*)(CUnit* thisObject, int32_t kind, const char* name, CScriptContext* ctx);
void SetElementLookup(ElementLookup lookup);

// How a name is looked up when it runs, in the binder's order. First what it means through the
// this-object, before any local variable: a class declared locally in the object's document (only when
// localClasses), a global or a static variable of the object's project.
enum class ThisObjectScope : uint8_t { kNone, kLocalClass, kGlobal, kStatic };
ThisObjectScope FindThisObjectScope(CUnit* thisObject, const char* name, bool localClasses, CScriptContext* ctx,
                                    CUnit*& localClass);
// Then, for a name that is no local variable, the base it is a property of: the with-object that has
// it, else the this-object. A name a member follows that no such base has may stand for a script class
// declared in the same script, not known yet when the name was read: then that class is given in
// scriptClass (else null).
CUnit* NamePropertyBase(CActionScript* script, const char* name, CUnit* thisObject, bool memberFollows,
                        CUnit*& scriptClass);

// Moves the values of an evaluated list into a call's arguments, resolving references on the way.
void MoveValuesToArguments(CCollectionUnit& values, CMethodCall& call, CActionScript* script, CUnit* thisObject,
                           CScriptContext* ctx);

// The check of a tokenized statement (reports "Syntax error" and the class-name messages).
bool CheckStatementSyntax(CCollectionUnit& tokens, CScriptContext* ctx);
