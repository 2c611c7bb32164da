// The actions that talk to the world outside the movie: open a web address, start an e-mail, run a
// script of the web page, send a command to the hosting player and print. Each writes a getURL or
// fscommand call; every quoted text is escaped, so that a quote in an address stays inside its string.
#include <string>

#include "core/code_string.h"
#include "core/internet.h"
#include "object/property_flags.h"
#include "timeline/action.h"

namespace {

// "\"" text "\"", the text escaped.
void AppendQuoted(CCodeString& code, const char* text) {
    code.Append("\"");
    AppendQuotedText(code, text);
    code.Append("\"");
}

// A header value of a mailto address (RFC 6068): letters, digits and the unreserved and allowed
// delimiter characters stay; every other byte is percent-encoded.
std::string MailtoHeaderValue(const char* text) {
    // Null is taken as empty text, since a std::string cannot be built from a null pointer. The
    // characters "&", "=", "?" and "#" are left out of the kept list because they have a meaning
    // of their own in an address: "Tea & cake" becomes "Tea%20%26%20cake", where a bare "&" would
    // begin the next header.
    return PercentEncode(text != nullptr ? text : "", "-._~!$'()*+,;:@");
}

class CActionGetURL : public CAction {
public:
    CActionGetURL(uint32_t flags, int32_t kind) : CAction(flags, kind) {
        // Zero flags give a bare action without its texts. MakeSame hands its caller's flags
        // straight to this constructor, so the caller decides there too whether the new object
        // declares them.
        if (flags != 0) {
            DeclareText("url", "", kPropTyped);
            DeclareText("command", "", kPropTyped);
            DeclareText("target", "", kPropTyped);
            DeclareText("method", "", kPropTyped);
        }
        // Comes after the declarations, so a new action starts with modified at 0 whatever
        // declaring the properties did to it.
        modified = 0;
    }
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        code.Append("getURL(");
        // The address comes first and the target second: url "a.htm" with target "_blank" gives
        // getURL("a.htm","_blank"); and an empty target still writes its pair of quotes, so the
        // call keeps two arguments.
        AppendQuoted(code, GetTextProperty("url"));
        code.Append(",");
        AppendQuoted(code, GetTextProperty("target"));
        code.Append(");");
    }

protected:
    // Hands on only the kind; property values are not copied here.
    CAction* MakeSame(uint32_t flags) const override { return new CActionGetURL(flags, kind_); }
};

class CActionOpenEmail : public CAction {
public:
    CActionOpenEmail(uint32_t flags, int32_t kind) : CAction(flags, kind) {
        if (flags != 0) {
            DeclareText("address", "... to ...", kPropTyped);
            DeclareText("subject", "... subject ...", kPropTyped);
        }
        modified = 0;
    }
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        std::string address = "mailto:";
        address += GetTextProperty("address");
        const char* subject = GetTextProperty("subject");
        // Without a subject the whole "?subject=" part is left out and the address ends after the
        // recipient. With the subject "Hi there" it ends in "?subject=Hi%20there".
        if (subject != nullptr && *subject != 0) {
            address += "?subject=";
            address += MailtoHeaderValue(subject);
        }
        code.Append("getURL(");
        // Two encodings apply in this order: percent-encoding has already made the subject fit for
        // an address, and AppendQuoted now makes the finished address fit for a script string.
        AppendQuoted(code, address.c_str());
        code.Append(",\"\");");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionOpenEmail(flags, kind_); }
};

class CActionFSCommand : public CAction {
public:
    CActionFSCommand(uint32_t flags, int32_t kind) : CAction(flags, kind) {
        if (flags != 0) {
            DeclareText("command", "", kPropTyped);
            DeclareText("parameters", "", kPropTyped);
        }
        modified = 0;
    }
    // Both arguments are written even when empty: command "quit" without parameters gives
    // fscommand("quit","");
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        code.Append("fscommand(");
        AppendQuoted(code, GetTextProperty("command"));
        code.Append(",");
        AppendQuoted(code, GetTextProperty("parameters"));
        code.Append(");");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionFSCommand(flags, kind_); }
};

class CActionIECommand : public CAction {
public:
    CActionIECommand(uint32_t flags, int32_t kind) : CAction(flags, kind) {
        if (flags != 0) {
            DeclareText("command", "", kPropTyped);
            DeclareText("expression", "", kPropTyped);
        }
        modified = 0;
    }
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        // The prefix and the expression share one script string, so the quotes are part of the
        // fixed texts and only the expression is escaped. AppendQuoted would put a quote of its
        // own after "javascript:" and end the string there. The expression alert(1) gives
        // getURL("javascript:alert(1)","");
        code.Append("getURL(\"javascript:");
        AppendQuotedText(code, GetTextProperty("expression"));
        code.Append("\",\"\");");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionIECommand(flags, kind_); }
};

// Prints the main movie's level, or the element the target names.
class CActionPrint : public CAction {
public:
    CActionPrint(uint32_t flags, int32_t kind) : CAction(flags, kind) {
        if (flags != 0) {
            DeclareText("mode", "vectors", kPropTyped);
            DeclareText("target", "", kPropTyped);
        }
        modified = 0;
    }
    void WriteScriptLine(CCodeString& code, CScriptContext*) override {
        std::string text = "getURL(\"print";
        // Only the exact word "bitmap" changes the command, to "printasbitmap:"; the default
        // "vectors" and other words give "print:".
        if (std::string(GetTextProperty("mode")) == "bitmap") text += "asbitmap";
        text += ":\",";
        const char* target = GetTextProperty("target");
        // The two cases write different kinds of second argument: without a target it is the
        // quoted name "_level0", with one it is the link call, which stands outside quotes as an
        // expression.
        if (target == nullptr || *target == 0) {
            text += "\"_level0\");";
            code.Append(text.c_str());
            return;
        }
        code.Append(text.c_str());
        AppendLinkCall(code, target);
        code.Append(")");
    }

protected:
    CAction* MakeSame(uint32_t flags) const override { return new CActionPrint(flags, kind_); }
};

}  // namespace

// Looks up the kind's type id to choose the class, but passes the kind itself on, because MakeSame
// needs it to build the same action again. The caller receives an object made with new, or nullptr
// for a kind that does not belong to this group, so the result must be tested. A new browser
// action needs a case here as well as its class.
CAction* NewBrowserAction(int32_t kind, uint32_t flags) {
    switch (ActionKindAt(kind).typeId) {
        case kTypeActionGetURL: return new CActionGetURL(flags, kind);
        case kTypeActionOpenEmail: return new CActionOpenEmail(flags, kind);
        case kTypeActionFSCommand: return new CActionFSCommand(flags, kind);
        case kTypeActionIECommand: return new CActionIECommand(flags, kind);
        case kTypeActionPrint: return new CActionPrint(flags, kind);
        default: return nullptr;
    }
}
