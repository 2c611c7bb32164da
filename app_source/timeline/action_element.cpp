// The actions that control one element of the movie by its path, or the sound and playback of the
// whole movie: show, hide, play, stop, start, play and stop a sound, stop all sounds, restart, go to a
// frame, call a function, and the old boundary action.
#include <cstring>

#include "core/code_string.h"
#include "object/property_flags.h"
#include "orvo_core_error/orvo_core_error.h"
#include "timeline/action.h"

namespace {

// An action whose line is "link(\"L\")" and a fixed ending, written only when the link resolves.
class CActionLinkLine : public CAction {
public:
    // The ending is measured once here, as it stays the same for the life of the action.
    CActionLinkLine(uint32_t flags, int32_t kind, const char* ending)
        : CAction(flags, kind), ending_(ending), endingLength_(static_cast<int32_t>(std::strlen(ending))) {
        if (flags != 0) DeclareText("link", "", kPropTyped);
        modified = 0;
    }
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        const char* link = GetTextProperty("link");
        // Tested before anything is appended, so a link that leads nowhere leaves no half-written
        // line in the script.
        if (FindLinked(link) == nullptr) return;
        // For CActionPlay with the link "ball" the two calls together write link("ball").play();
        AppendLinkCall(code, link);
        AppendCodeBytes(code, ending_, endingLength_);
    }

protected:
    // Points at the text given to the constructor and does not copy it, so that text must outlive
    // the action. The string literals passed through LINK_ACTION do.
    const char* ending_;
    // Counted without the closing zero, which must not get into the script.
    int32_t endingLength_;
};

// Each generated class fixes its ending in the constructor, so MakeSame can rebuild the action
// from flags and kind alone. An action that needs more than a link and a fixed ending has to be
// written out as a class of its own.
#define LINK_ACTION(Name, ending)                                                            \
    class Name : public CActionLinkLine {                                                    \
    public:                                                                                  \
        Name(uint32_t flags, int32_t kind) : CActionLinkLine(flags, kind, ending) {}         \
                                                                                             \
    protected:                                                                               \
        CAction* MakeSame(uint32_t flags) const override { return new Name(flags, kind_); } \
    };

// Play and play sound write the same ending, as do stop and stop sound. They stay separate classes
// because each is chosen by its own type id in NewElementAction.
LINK_ACTION(CActionShow, ".visible = true;")
LINK_ACTION(CActionHide, ".visible = false;")
LINK_ACTION(CActionPlay, ".play();")
LINK_ACTION(CActionStop, ".stop();")
LINK_ACTION(CActionStart, ".start();")
LINK_ACTION(CActionPlaySound, ".play();")
LINK_ACTION(CActionStopSound, ".stop();")
#undef LINK_ACTION

class CActionStopAllSound : public CAction {
public:
    CActionStopAllSound(uint32_t flags, int32_t kind) : CAction(flags, kind) { modified = 0; }
    // The action declares no properties, so its line depends on nothing and involves no link.
    void WriteScriptLine(CCodeString& code, CScriptContext*) override { AppendCodeLiteral(code, "stopAllSound()"); }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionStopAllSound(flags, kind_); }
};

class CActionRestart : public CAction {
public:
    CActionRestart(uint32_t flags, int32_t kind) : CAction(flags, kind) { modified = 0; }
    // Also a fixed line: it acts on the movie as a whole and names no element.
    void WriteScriptLine(CCodeString& code, CScriptContext*) override { AppendCodeLiteral(code, "restart();"); }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionRestart(flags, kind_); }
};

// Written whether or not the link resolves; the frame is always a quoted text.
class CActionGotoFrame : public CAction {
public:
    CActionGotoFrame(uint32_t flags, int32_t kind) : CAction(flags, kind) {
        if (flags != 0) {
            DeclareText("link", "", kPropTyped);
            DeclareText("frame", "", kPropTyped);
            DeclareText("mode", "play", kPropTyped);
        }
        modified = 0;
    }
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        AppendLinkCall(code, GetTextProperty("link"));
        // Only the exact word "play" continues playback; an empty or different mode gives
        // gotoAndStop. With link "clip", frame "5" and mode "play" the line is
        // link("clip").gotoAndPlay("5");
        if (strcmp(GetTextProperty("mode"), "play") == 0)
            AppendCodeLiteral(code, ".gotoAndPlay(\"");
        else
            AppendCodeLiteral(code, ".gotoAndStop(\"");
        // The surrounding quotes belong to the literals before and after, so this call must add
        // only the escaped text. A frame number is therefore written as text too: "5", not 5.
        AppendQuotedText(code, GetTextProperty("frame"));
        AppendCodeLiteral(code, "\");");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionGotoFrame(flags, kind_); }
};

class CActionCall : public CAction {
public:
    CActionCall(uint32_t flags, int32_t kind) : CAction(flags, kind) {
        if (flags != 0) {
            DeclareText("link", "", kPropTyped);
            DeclareText("function", "", kPropTyped);
            DeclareText("parameters", "", kPropTyped);
        }
        modified = 0;
    }
    // Function and parameters are written as code, with no quotes put around them here, so one
    // property can hold a whole argument list and a text argument must bring its own quotes. Link
    // "menu", function "open" and parameters "1, 2" give link("menu").open(1, 2);
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        const char* link = GetTextProperty("link");
        // An unresolved link drops the whole call, as in CActionLinkLine, whereas CActionGotoFrame
        // writes its line regardless.
        if (FindLinked(link) == nullptr) return;
        AppendLinkCall(code, link);
        AppendCodeLiteral(code, ".");
        AppendCodeText(code, GetTextProperty("function"));
        AppendCodeLiteral(code, "(");
        AppendCodeText(code, GetTextProperty("parameters"));
        AppendCodeLiteral(code, ");");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionCall(flags, kind_); }
};

// Boundaries are element features now; the old action only says so, each time its line is asked for.
class CActionBoundary : public CAction {
public:
    CActionBoundary(uint32_t flags, int32_t kind) : CAction(flags, kind) {
        if (flags != 0) {
            DeclareText("link", "", kPropTyped);
            DeclareText("mode", "bounce", kPropTyped);
        }
        modified = 0;
    }
    // Both parameters are unnamed because nothing is appended: the action adds no code to the
    // script, and its only effect is the reported error.
    void WriteScriptLine(CCodeString&, CScriptContext*) override {
        ReportError("Old boundary action no longer supported - use boundary feature instead");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionBoundary(flags, kind_); }
};

}  // namespace

// Returns a new object that the caller takes over, or nullptr when the kind's type id is not one
// of this group. The type id only selects the class; the kind is stored in the action for
// MakeSame. The cases must stay in step with the classes above, since a class without a case
// cannot be created from here.
CAction* NewElementAction(int32_t kind, uint32_t flags) {
    switch (ActionKindAt(kind).typeId) {
        case kTypeActionShow: return new CActionShow(flags, kind);
        case kTypeActionHide: return new CActionHide(flags, kind);
        case kTypeActionPlay: return new CActionPlay(flags, kind);
        case kTypeActionStop: return new CActionStop(flags, kind);
        case kTypeActionStart: return new CActionStart(flags, kind);
        case kTypeActionPlaySound: return new CActionPlaySound(flags, kind);
        case kTypeActionStopSound: return new CActionStopSound(flags, kind);
        case kTypeActionStopAllSound: return new CActionStopAllSound(flags, kind);
        case kTypeActionRestart: return new CActionRestart(flags, kind);
        case kTypeActionGotoFrame: return new CActionGotoFrame(flags, kind);
        case kTypeActionCall: return new CActionCall(flags, kind);
        case kTypeActionBoundary: return new CActionBoundary(flags, kind);
        default: return nullptr;
    }
}
