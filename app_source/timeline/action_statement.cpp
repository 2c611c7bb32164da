// The actions that build simple scripts from list entries: any statement, conditions with their
// branches, assignments, reading and setting an element's property, and trace output. Their lines only
// make sense together: an If opens a block that a later Else if, Else or End continues or closes.
#include <cstring>

#include "core/code_string.h"
#include "core/object_file.h"
#include "object/property_flags.h"
#include "timeline/action.h"
#include "values/value_units.h"

namespace {

// The line is a fixed text around the "value" property (declared when value is set).
class CActionValueLine : public CAction {
public:
    // Both texts are kept as pointers and must outlive the action, which the literals given
    // through VALUE_ACTION do. Their lengths are taken once, without the closing zero.
    CActionValueLine(uint32_t flags, int32_t kind, bool hasValue, const char* before, const char* after)
        : CAction(flags, kind),
          before_(before),
          after_(after),
          beforeLength_(static_cast<int32_t>(std::strlen(before))),
          afterLength_(static_cast<int32_t>(std::strlen(after))) {
        // Else and End pass false for hasValue, so they have no "value" property whatever the
        // flags are.
        if (flags != 0 && hasValue) DeclareText("value", "", kPropTyped);
        modified = 0;
    }
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        AppendCodeBytes(code, before_, beforeLength_);
        // Runs for Else and End too, although they declare no value; their line then consists of
        // the fixed text alone. For If, the value "x > 1" gives if (x > 1){
        AppendCodeText(code, GetTextProperty("value"));
        AppendCodeBytes(code, after_, afterLength_);
    }

protected:
    const char* before_;
    const char* after_;
    int32_t beforeLength_;
    int32_t afterLength_;
};

// The generated classes differ only in their fixed texts and in whether they take a value.
// MakeSame has to be generated with each of them, because it must name the concrete class.
#define VALUE_ACTION(Name, hasValue, before, after)                                          \
    class Name : public CActionValueLine {                                                   \
    public:                                                                                  \
        Name(uint32_t flags, int32_t kind) : CActionValueLine(flags, kind, hasValue, before, after) {} \
                                                                                             \
    protected:                                                                               \
        CAction* MakeSame(uint32_t flags) const override { return new Name(flags, kind_); } \
    };

// The braces balance across list entries, not within one line. If leaves one block open; Else if
// and Else close the branch before them and open their own, so the depth stays at one; End closes
// it. The entries If, Else, End thus write "if (x){", "} else {" and "}". Each If needs exactly
// one End, however many branches lie between, and changing a brace in one text means changing its
// partners.
VALUE_ACTION(CActionInstruction, true, "", "")
VALUE_ACTION(CActionIf, true, "if (", "){")
VALUE_ACTION(CActionElseIf, true, "} else if (", "){")
VALUE_ACTION(CActionElse, false, "} else {", "")
VALUE_ACTION(CActionEnd, false, "}", "")
VALUE_ACTION(CActionTrace, true, "trace (", ")")
#undef VALUE_ACTION

class CActionLet : public CAction {
public:
    CActionLet(uint32_t flags, int32_t kind) : CAction(flags, kind) {
        if (flags != 0) {
            DeclareText("variable", "", kPropTyped);
            DeclareText("value", "", kPropTyped);
        }
        modified = 0;
    }
    // Both sides are written as code: variable "x" and value "5" give x = 5; and a text value must
    // carry its own quotes, since none are added here.
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        AppendCodeText(code, GetTextProperty("variable"));
        AppendCodeLiteral(code, " = ");
        AppendCodeText(code, GetTextProperty("value"));
        AppendCodeLiteral(code, ";");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionLet(flags, kind_); }
};

// The property actions keep property names saved before 20021024 readable: the old words become paths.
class CActionPropertyBase : public CAction {
public:
    using CAction::CAction;
    // Runs after the base class has done its own upgrading, and replaces the stored name only in
    // files older than the boundary version. A file of exactly that version already counts as new.
    void UpgradeLoaded(CObjectFile& file) override {
        CAction::UpgradeLoaded(file);
        if (file.Version() >= 20021024) return;
        int32_t index = FindProperty("property");
        // An action built with zero flags has declared no properties, so there may be nothing to
        // upgrade.
        if (index < 0) return;
        const char* name = GetTextProperty("property");
        const char* upgraded = UpgradeOldPropertyName(name);
        // This compares addresses, not texts: the same pointer coming back means that the name
        // needed no change, and the property is left alone. The new name is wrapped in a fresh
        // string unit before it is stored.
        if (upgraded != name) SetPropertyIndex(index, NewStringUnit(upgraded), kSetQuiet, nullptr);
    }
};

// Written whether or not the link resolves.
class CActionGetProperty : public CActionPropertyBase {
public:
    CActionGetProperty(uint32_t flags, int32_t kind) : CActionPropertyBase(flags, kind) {
        if (flags != 0) {
            DeclareText("variable", "", kPropTyped);
            DeclareText("property", "", kPropTyped);
            DeclareText("link", "", kPropTyped);
        }
        modified = 0;
    }
    // Variable "a", link "ball" and property "x" give a = link("ball").x; where the property may
    // also be a longer path, as it is written as code.
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        AppendCodeText(code, GetTextProperty("variable"));
        AppendCodeLiteral(code, " = ");
        AppendLinkCall(code, GetTextProperty("link"));
        AppendCodeLiteral(code, ".");
        AppendCodeText(code, GetTextProperty("property"));
        AppendCodeLiteral(code, ";");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionGetProperty(flags, kind_); }
};

// Nothing is written unless the link resolves.
class CActionSetProperty : public CActionPropertyBase {
public:
    CActionSetProperty(uint32_t flags, int32_t kind) : CActionPropertyBase(flags, kind) {
        if (flags != 0) {
            DeclareText("property", "", kPropTyped);
            DeclareText("link", "", kPropTyped);
            DeclareText("value", "", kPropTyped);
        }
        modified = 0;
    }
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        const char* link = GetTextProperty("link");
        // Leaves before the first append, so the script gets either the complete assignment or
        // nothing. With a link that resolves, "ball", property "x" and value "10" give
        // link("ball").x = 10;
        if (FindLinked(link) == nullptr) return;
        AppendLinkCall(code, link);
        AppendCodeLiteral(code, ".");
        AppendCodeText(code, GetTextProperty("property"));
        AppendCodeLiteral(code, " = ");
        AppendCodeText(code, GetTextProperty("value"));
        AppendCodeLiteral(code, ";");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionSetProperty(flags, kind_); }
};

}  // namespace

// Chooses the class by the kind's type id and gives the caller a new object to own, or nullptr for
// a kind outside this group. It builds one entry at a time and does not look at its neighbours, so
// the order of If, Else and End is up to the list that holds them.
CAction* NewStatementAction(int32_t kind, uint32_t flags) {
    switch (ActionKindAt(kind).typeId) {
        case kTypeActionInstruction: return new CActionInstruction(flags, kind);
        case kTypeActionIf: return new CActionIf(flags, kind);
        case kTypeActionElseIf: return new CActionElseIf(flags, kind);
        case kTypeActionElse: return new CActionElse(flags, kind);
        case kTypeActionEnd: return new CActionEnd(flags, kind);
        case kTypeActionTrace: return new CActionTrace(flags, kind);
        case kTypeActionLet: return new CActionLet(flags, kind);
        case kTypeActionGetProperty: return new CActionGetProperty(flags, kind);
        case kTypeActionSetProperty: return new CActionSetProperty(flags, kind);
        default: return nullptr;
    }
}
