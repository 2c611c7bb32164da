// Actions (script class "Action", type ids 700-780): behaviour units that each stand for one line of
// the program's script language. Frames, buttons, event actions and element features hold lists of
// them; when the owner of a list needs its code, every action writes its line and the owner compiles
// the joined text like any script, for the preview and for the exported movies alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/code_string.h"
#include "object/object.h"

class CArray;
class CActionScript;
class CScriptContext;
class CString;

constexpr int32_t kTypeAction = 700;
constexpr int32_t kTypeActionGetURL = 701;
constexpr int32_t kTypeActionOpenEmail = 702;
constexpr int32_t kTypeActionFSCommand = 703;
constexpr int32_t kTypeActionIECommand = 704;
constexpr int32_t kTypeActionPrint = 705;
constexpr int32_t kTypeActionShow = 710;
constexpr int32_t kTypeActionHide = 711;
constexpr int32_t kTypeActionPlay = 720;
constexpr int32_t kTypeActionStop = 721;
constexpr int32_t kTypeActionStart = 722;
constexpr int32_t kTypeActionPlaySound = 730;
constexpr int32_t kTypeActionStopSound = 731;
constexpr int32_t kTypeActionStopAllSound = 732;
constexpr int32_t kTypeActionGotoFrame = 740;
constexpr int32_t kTypeActionRestart = 750;
constexpr int32_t kTypeActionLet = 759;
constexpr int32_t kTypeActionInstruction = 760;
constexpr int32_t kTypeActionGetProperty = 761;
constexpr int32_t kTypeActionSetProperty = 762;
constexpr int32_t kTypeActionBoundary = 763;
constexpr int32_t kTypeActionCall = 764;
constexpr int32_t kTypeActionIf = 770;
constexpr int32_t kTypeActionElseIf = 771;
constexpr int32_t kTypeActionElse = 772;
constexpr int32_t kTypeActionEnd = 773;
constexpr int32_t kTypeActionTrace = 780;

// The identity of one action class.
struct CActionKind {
    int32_t typeId;
    const char* className;
    const char* displayName;  // null: the class name
    const char* keyword;
};
int32_t ActionKindCount();
const CActionKind& ActionKindAt(int32_t kind);
// The kind of the type id, or -1.
int32_t ActionKindOf(int32_t typeId);

class CAction : public CObject {
public:
    // With flags set the class's text properties are declared with their defaults; a clone is made
    // without them and takes its source's properties.
    CAction(uint32_t flags, int32_t kind);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    bool IsAction() const override { return true; }
    // Any change marks the document that holds the action as changed.
    void AfterPropertyChange(int32_t index) override;
    int32_t Kind() const { return kind_; }

    // Appends the action's line of script (never a line end of its own). The base writes the result
    // of getAction when the action is an instance of a class declared in a script, else nothing.
    virtual void WriteScriptLine(CCodeString& code, CScriptContext* ctx);

    // The property path of a property name saved before 20021024 ("x position" gives "position.x");
    // any other text is given back unchanged.
    static const char* UpgradeOldPropertyName(const char* name);

protected:
    // A new action of this one's class (no properties when flags is 0).
    virtual CAction* MakeSame(uint32_t flags) const;
    // The object the path (the "link" property's text) names, from this action; null when none.
    CObject* FindLinked(const char* link);
    int32_t kind_;
};

CAction* AsAction(CUnit* unit);
// A new action of the kind's class.
CAction* NewActionOfKind(int32_t kind, uint32_t flags);

// Appends n bytes as CString::AppendBytes does; a piece that fits the block is copied in place.
inline void AppendCodeRaw(CCodeString& code, const char* text, int32_t n) {
    const int64_t end = int64_t{code.length} + n;
    if (n > 0 && end < code.capacity && (text < code.data || text >= code.data + code.capacity) &&
        end <= MaxTextLength()) {
        std::memcpy(code.data + code.length, text, static_cast<size_t>(n));
        code.length = static_cast<int32_t>(end);
        code.data[end] = 0;
        return;
    }
    code.AppendBytes(n, text);
}
// Appends n bytes of a line as CCodeString::Append appends a text: the first text of a line, even an
// empty one, brings the line's indentation. The lines of long action lists are written this way, each
// piece's length known, without a virtual call and the measuring of every piece.
inline void AppendCodeBytes(CCodeString& code, const char* text, int32_t n) {
    if (code.atLineStart) {
        code.atLineStart = false;
        for (int32_t i = 0; i < code.indentation; ++i) code.AppendBytes(1, "\t");
    }
    AppendCodeRaw(code, text, n);
}
template <size_t N>
inline void AppendCodeLiteral(CCodeString& code, const char (&text)[N]) {
    AppendCodeBytes(code, text, static_cast<int32_t>(N - 1));
}
// A text of unknown length; a null text appends nothing, as CCodeString::Append.
inline void AppendCodeText(CCodeString& code, const char* text) {
    if (text != nullptr) AppendCodeBytes(code, text, static_cast<int32_t>(std::strlen(text)));
}
// Ends the line as appending NewLine() does (no indentation before it): the next text starts a line.
inline void EndCodeLine(CCodeString& code) {
    AppendCodeRaw(code, NewLine(), 2);
    code.atLineStart = true;
}

// The text as the inside of a double-quoted string literal: backslash, double quote, CR and LF
// escaped, every other byte kept.
std::string QuotedLiteralText(const char* text);
// Appends the text escaped as QuotedLiteralText does.
void AppendQuotedText(CCodeString& code, const char* text);
// "link(\"" path "\")", the path escaped.
void AppendLinkCall(CCodeString& code, const char* path);

// The line of one list item: an action's own; for an instance of a class declared in a script, the
// text its getAction function gives for the code's language; otherwise nothing.
void WriteItemScriptLine(CObject* item, CCodeString& code, CScriptContext* ctx);
// Every object item of the list, in order, writes its line, and a line end follows each, also after
// an item that wrote nothing.
void WriteItemsCode(CArray* list, CCodeString& code);
// The script unit's hook form: a code string carries its export mode, any other text gets mode 0.
void WriteScriptItemsCode(CActionScript* script, CString& code);

// The frame's form: one item of a frame's actions list, its line and a line end.
void WriteFrameActionCode(CUnit* item, uint32_t exportMode, CString& code);

// Registers the action classes with the start-up table and installs the items' code writer.
void RegisterActionClasses();

// The member classes, by the files that build them (null when the kind is not theirs).
CAction* NewElementAction(int32_t kind, uint32_t flags);
CAction* NewStatementAction(int32_t kind, uint32_t flags);
CAction* NewBrowserAction(int32_t kind, uint32_t flags);
