// The ActionScript 3 class of a button (see button_export.h): the snippets its class-script walk
// registers, and the state sets' classes the Flash 9 export binds to their pictures.

#include <string>
#include <vector>

#include "codegen/button_export.h"
#include "codegen/class_scripts.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/internet.h"
#include "core/text_string.h"
#include "elements/buttons/button.h"
#include "script/action_script.h"
#include "script/as3_catalogue.h"
#include "script/compile.h"
#include "script/event_scripts.h"
#include "swf/swf_bitmap_component.h"
#include "swf/swf_export.h"
#include "timeline/component_paths.h"
#include "timeline/project.h"

namespace {

const char* const kSetMembers[kSetCount] = {"normal_elements", "mouse_over_elements", "button_down_elements",
                                            "button_on_elements", "hot_zone_elements"};

bool HasItems(CImage* set) { return set != nullptr && set->Count() > 0; }

// The code of an action list: its items' code, one per line, then its own text.
std::string ActionListCode(CActionScript* actions) {
    if (actions == nullptr)
        return std::string();
    CString source;
    GatherSource(actions, source);
    return source.data != nullptr ? source.data : "";
}

// A line that sets a set's visibility.
std::string Visible(int32_t set, const char* value) { return std::string(kSetMembers[set]) + ".visible = " + value + ";\n"; }

// Ends an opened "if (...){\n" block: its last character (a line break) gives way to "}\n".
void CloseBlock(std::string& code) {
    if (!code.empty())
        code.pop_back();
    code += "}\n";
}

class CSnippetWriter {
public:
    CSnippetWriter(CButton* button, const CButtonAs3Names& names, std::vector<CButtonAs3Snippet>& out)
        : button_(button), names_(names), out_(out) {
        ButtonSetsPresent(button, has_);
        check_ = button->IsCheck();
        radio_ = button->IsRadio();
        toggles_ = check_ || radio_;
    }

    void Write();

private:
    void Add(int32_t events, const char* name, const std::string& code, int32_t flags = 0) {
        out_.push_back({events, name != nullptr ? name : "", code, nullptr, flags});
    }
    // The actions as code of the listener: inline when the button is its own link target, else a
    // method of the link target's class ("on" + the class name + suffix) and its call.
    std::string Handler(const std::string& code, const char* suffix, const char* params = "", const char* args = "");
    void WriteToggle();
    void WriteSets();
    void WriteListeners();
    // The look of a press: the pressed set, or for a radio button the set of its state.
    std::string PressedLook() const;
    void WriteOffsets();
    void WriteBinding();

    CButton* button_;
    const CButtonAs3Names& names_;
    std::vector<CButtonAs3Snippet>& out_;
    bool has_[kSetCount] = {};
    bool check_ = false, radio_ = false, toggles_ = false;
    std::string up_, down_, over_, out__;
    std::string toggle_;  // G: the down actions when on, the up actions when off
};

std::string CSnippetWriter::Handler(const std::string& code, const char* suffix, const char* params, const char* args) {
    std::string source = names_.translate != nullptr ? names_.translate(names_.user, code) : code;
    CObject* target = names_.linkTarget;
    if (target == nullptr || target == button_)
        return source;
    const std::string function = "on" + names_.className + suffix;
    out_.push_back({kEventMemberFunctions, "",
                    "public function " + function + " (" + params + "):void\n{\n" + source + "}\n", target, 0});
    return names_.linkPath + "." + function + "(" + args + ");\n";
}

void CSnippetWriter::WriteToggle() {
    if (!toggles_)
        return;
    if (!down_.empty()) {
        toggle_ += "if (checked){\n" + Handler(down_, "On");
        CloseBlock(toggle_);
    }
    if (!up_.empty()) {
        toggle_ += down_.empty() ? "if (!checked){\n" : "else\n{\n";
        toggle_ += Handler(up_, "Off");
        CloseBlock(toggle_);
    }
}

void CSnippetWriter::WriteSets() {
    std::string members;
    for (int32_t set = 0; set < kSetCount; ++set)
        if (has_[set])
            members += std::string("public var ") + kSetMembers[set] + ":Sprite;\n";
    if (toggles_)
        members += "public var checked:Boolean = false;\n";
    Add(kEventMemberVariables, nullptr, members);
    std::string creation;
    for (int32_t set = 0; set < kSetCount; ++set)
        if (has_[set])
            creation += std::string("addChild (") + kSetMembers[set] + " = new " + names_.setClasses[set] + ");\n";
    for (int32_t set : {kSetMouseOver, kSetButtonDown, kSetButtonOn})
        if (has_[set])
            creation += Visible(set, "false");
    if (has_[kSetHotZone])
        creation += "hot_zone_elements.visible = true;\nhot_zone_elements.alpha = 0;\n";
    Add(kEventConstructorFirst, nullptr, creation);
}

void CSnippetWriter::WriteListeners() {
    const bool n = has_[kSetNormal], m = has_[kSetMouseOver], d = has_[kSetButtonDown], o = has_[kSetButtonOn];
    // Over and out switch the look of a button that is not on.
    auto hover = [&](bool over, const std::string& actions, const char* suffix, const char* event) {
        if (!m && actions.empty())
            return;
        std::string c = toggles_ ? "if (!checked){\n" : "";
        if (over ? n && m : n)
            c += Visible(kSetNormal, over ? "false" : "true");
        if (m)
            c += Visible(kSetMouseOver, over ? "true" : "false");
        if (d)
            c += Visible(kSetButtonDown, "false");
        if (o)
            c += Visible(kSetButtonOn, "false");
        if (toggles_)
            CloseBlock(c);
        if (!actions.empty())
            c += Handler(actions, suffix);
        Add(kEventMouseHandlers, event, c);
    };
    // A pointer comes over the button once until it leaves (Ruffle tells a held pointer's crossing twice).
    Add(kEventMemberVariables, nullptr, "public var _inside:Boolean = false;\n");
    Add(kEventMouseHandlers, "rollOver", "if (_inside) return;\n_inside = true;\n");
    Add(kEventMouseHandlers, "rollOut", "if (!_inside) return;\n_inside = false;\n");
    hover(true, over_, "Over", "rollOver");
    hover(false, out__, "Out", "rollOut");

    // A press shows the pressed look, as does a held pointer coming back over the button.
    const std::string pressed = PressedLook();
    if (!pressed.empty())
        Add(kEventMouseHandlers, "rollOver", "if (_e.buttonDown){\n" + pressed + "}\n");
    std::string c = pressed;
    if (!toggles_ && !down_.empty())
        c += Handler(down_, "Down");
    Add(kEventMouseHandlers, "mouseDown", c);

    c = check_ ? "checked = !checked;\n" : radio_ ? "checked = true;\n" : "";
    if (toggles_ && m)
        c += Visible(kSetMouseOver, "!checked");
    else if (m)
        c += Visible(kSetMouseOver, "true");
    else if (n)
        c += Visible(kSetNormal, "true");
    if (d)
        c += Visible(kSetButtonDown, "false");
    if (o)
        c += Visible(kSetButtonOn, "checked");
    const std::string variable = button_->GetVariable();
    if (!variable.empty() && check_)
        c += Handler(variable + " = _state;\n", "Check", "_state:Boolean", "checked");
    else if (!variable.empty() && radio_) {
        CString value;
        AppendValueText(value, button_->GetValue());
        c += Handler(variable + " = " + (value.data != nullptr ? value.data : "") + ";\n", "Check");
    }
    if (toggles_)
        c += toggle_;
    else if (!up_.empty())
        c += Handler(up_, "Up");
    Add(kEventMouseHandlers, "mouseUp", c);
}

std::string CSnippetWriter::PressedLook() const {
    const bool n = has_[kSetNormal], m = has_[kSetMouseOver], d = has_[kSetButtonDown], o = has_[kSetButtonOn];
    std::string c;
    if (radio_) {
        if (n)
            c += Visible(kSetNormal, "false");
        if (m)
            c += Visible(kSetMouseOver, "false");
        if (d)
            c += Visible(kSetButtonDown, "!checked");
        if (o)
            c += Visible(kSetButtonOn, "checked");
    } else if (d) {
        if (n)
            c += Visible(kSetNormal, "false");
        if (m)
            c += Visible(kSetMouseOver, "false");
        c += Visible(kSetButtonDown, "true");
        if (o)
            c += Visible(kSetButtonOn, "false");
    }
    return c;
}

void CSnippetWriter::WriteOffsets() {
    const int32_t over = button_->GetMouseOverOffset();
    const int32_t down = button_->GetButtonDownOffset() + over;
    // x++; y++; or x += D; y += D; (sign '+' or '-').
    auto move = [](int32_t by, char sign) {
        if (by == 1)
            return std::string("x") + sign + sign + "; y" + sign + sign + ";";
        const std::string amount = std::to_string(by);
        return std::string("x ") + sign + "= " + amount + "; y " + sign + "= " + amount + ";";
    };
    if (down != 0) {
        const std::string guard = check_ ? "if (!checked){ " : "";
        const std::string close = check_ ? "}\n" : "\n";
        Add(kEventMouseHandlers, "mouseDown", guard + move(down, '+') + close);
        Add(kEventMouseHandlers, "mouseUp", guard + move(down, '-') + close);
        const std::string held = check_ ? "if (_e.buttonDown && !checked){ " : "if (_e.buttonDown){ ";
        Add(kEventMouseHandlers, "rollOut", held + move(down, '-') + "}\n");
        Add(kEventMouseHandlers, "rollOver", held + move(down, '+') + "}\n");
    }
    if (over != 0) {
        Add(kEventMouseHandlers, "rollOver", move(over, '-') + "\n");
        Add(kEventMouseHandlers, "rollOut", move(over, '+') + "\n");
    }
}

void CSnippetWriter::WriteBinding() {
    const std::string variable = button_->GetVariable();
    if (!toggles_ || variable.empty())
        return;
    // The variable may be set first by a button: until then it reads as undefined, as in the preview.
    out_.push_back({kEventMemberVariables, "", "public var " + variable + ":*;\n",
                    names_.linkTarget != nullptr ? names_.linkTarget : button_, kScriptNoDuplicates});
    std::string c = "var _result:Boolean;\nwith (" + names_.linkPath + "){ _result = " + variable;
    if (radio_) {
        CString value;
        AppendValueText(value, button_->GetValue());
        c += std::string(" == ") + (value.data != nullptr ? value.data : "");
    }
    c += ";}\nif (_result != checked){\nchecked = _result;\n";
    if (has_[kSetNormal])
        c += Visible(kSetNormal, "!checked");
    if (has_[kSetButtonOn])
        c += Visible(kSetButtonOn, "checked");
    if (has_[kSetButtonDown])
        c += Visible(kSetButtonDown, "false");
    if (has_[kSetMouseOver])
        c += Visible(kSetMouseOver, "false");
    c += toggle_;
    while (!c.empty() && (c.back() == '\n' || c.back() == '\r'))
        c.pop_back();
    c += "}\r\n";
    Add(kEventEnterFrameHandler, nullptr, c);
}

void CSnippetWriter::Write() {
    up_ = ActionListCode(button_->GetButtonUpActions());
    down_ = ActionListCode(button_->GetButtonDownActions());
    over_ = ActionListCode(button_->GetMouseOverActions());
    out__ = ActionListCode(button_->GetMouseOutActions());
    WriteToggle();
    WriteSets();
    WriteListeners();
    WriteOffsets();
    WriteBinding();
    // A release away from a press restores the look of the button's state and runs no actions.
    std::string c;
    if (has_[kSetNormal])
        c += Visible(kSetNormal, toggles_ ? "!checked" : "true");
    if (has_[kSetMouseOver])
        c += Visible(kSetMouseOver, "false");
    if (has_[kSetButtonDown])
        c += Visible(kSetButtonDown, "false");
    if (has_[kSetButtonOn])
        c += Visible(kSetButtonOn, "checked");
    Add(kEventMouseHandlers, "releaseOutside", c, kScriptReleaseOutside);
}

// ---- the class-script walk ----

// The actions run where the button's link target runs them (as its class's methods, or inline when
// the button is its own target): their paths start there.
std::string TranslateAction(void* user, const std::string& code) {
    auto* walk = static_cast<std::pair<CClassScriptWalk*, CObject*>*>(user);
    CCodeString text;
    text.exportMode = walk->first->mode;
    walk->first->registry->ExportScriptParts(walk->second, nullptr, walk->first->mode, text, code.c_str(), 0);
    return text.data != nullptr ? text.data : "";
}

std::string Quoted(const std::string& text) {
    CString plain(text.c_str());
    return plain.Quoted();
}

// One state set's picture as a SWF movie of its own, the set drawn where the button's class shows it.
bool WriteSetPictureFile(CObject* exportCopy, CButton* button, int32_t set, const char* path) {
    CSwfExport own;
    own.project = exportCopy;
    int32_t ids[kSetCount];
    ExportButtonStateSprites(own, button, ids, set);
    return ids[set] != 0 && WritePictureMovieFile(own, ids[set], button->GetBoundsWidth(), button->GetBoundsHeight(), path);
}

// The state sets' classes of the ActionScript 3 source, after the other classes: each creates its
// set's picture, a SWF movie of its own in the component folder that the compiler embeds (or that the
// class downloads), written when the walk may write files.
void WriteSourceSetClasses(CClassScriptWalk& walk, CButton* button, const CButtonAs3Names& names) {
    CProject* copy = AsProject(walk.exportCopy);
    if (copy == nullptr)
        return;
    const char* form = copy->HasProperty("component_export") ? copy->GetTextProperty("component_export") : nullptr;
    const bool download = form != nullptr && std::string(form) == "download";
    const bool write = (walk.flags & 0x1) != 0;
    bool present[kSetCount];
    ButtonSetsPresent(button, present);
    for (int32_t set = 0; set < kSetCount; ++set) {
        CImage* element = ButtonStateSetOf(button, set);
        if (!present[set] || element == nullptr)
            continue;
        std::string full, relative;
        if (ClaimOwnComponentFile(walk.componentFiles, element, copy, write, full, relative))
            WriteSetPictureFile(copy, button, set, full.c_str());
        const std::string& name = names.setClasses[set];
        std::string members, creation;
        if (download) {
            AddScriptImport(walk.registry->Lists(), "flash.display.Loader");
            AddScriptImport(walk.registry->Lists(), "flash.net.URLRequest");
            creation = "var image:Loader = new Loader;\nimage.load (new URLRequest(" +
                       Quoted(PercentEncodePath(relative)) + "));\naddChild (image);\n";
        } else {
            members = "[Embed(source=" + Quoted(relative) + ")]\npublic var picture:Class;\n\n";
            creation = "addChild (new picture);\n";
        }
        walk.registry->AddEventScript(walk.exportCopy, nullptr, kEventClassDefinitions, walk.mode,
                                      "class " + name + " extends Sprite\n{\n" + members + "public function " + name +
                                          "()\n{\n" + creation + "}\n}\n\n",
                                      nullptr, 0);
    }
}

// The button's own code in both ActionScript 3 routes (the display code of every element comes
// before it). The state sets are classes of their own that draw the sets' pictures: in the built-in
// ABC route the pictures are bound to them, in the source they are written after the other classes.
void AssembleButtonAs3(CClassScriptWalk& walk, CObject* unit, CObject*, CObject*) {
    auto* button = dynamic_cast<CButton*>(unit);
    if (button == nullptr || !(walk.mode & (kExportFlash9Abc | kExportFlash9Source)) || walk.registry == nullptr)
        return;
    AddScriptImport(walk.registry->Lists(), "flash.events.MouseEvent");
    const CClassScriptRecorder& recorder = ClassScriptRecorder();
    CButtonAs3Names names;
    names.mode = walk.mode;
    names.className = recorder.className(button);
    bool present[kSetCount];
    ButtonSetsPresent(button, present);
    for (int32_t set = 0; set < kSetCount; ++set)
        if (present[set])
            names.setClasses[set] = recorder.className(ButtonStateSetOf(button, set));
    CString path;
    names.linkTarget = button->ResolveLinkTarget(&path, static_cast<uint32_t>(walk.mode));
    names.linkPath = path.data != nullptr ? path.data : "";
    std::pair<CClassScriptWalk*, CObject*> user(&walk, names.linkTarget != nullptr ? names.linkTarget : button);
    names.translate = &TranslateAction;
    names.user = &user;
    if (walk.mode & kExportFlash9Source)
        WriteSourceSetClasses(walk, button, names);
    std::vector<CButtonAs3Snippet> snippets;
    BuildButtonAs3Snippets(button, names, snippets);
    for (const CButtonAs3Snippet& s : snippets) {
        CObject* object = s.target != nullptr ? s.target : button;
        if (s.flags & kScriptReleaseOutside)
            walk.registry->AddReleaseOutsideScript(object, nullptr, s.events, walk.mode, s.code, 0);
        else
            walk.registry->AddEventScript(object, nullptr, s.events, walk.mode, s.code,
                                          s.name.empty() ? nullptr : s.name.c_str(), s.flags);
    }
}

}  // namespace

CImage* ButtonStateSetOf(CButton* button, int32_t set) {
    // The state code of each set, in the class's order.
    static constexpr int32_t kSetCodes[kSetCount] = {kButtonNormal, kButtonMouseOver, kButtonDown, kButtonOn,
                                                     kButtonHotZone};
    return set >= 0 && set < kSetCount ? button->StateSetOf(kSetCodes[set]) : nullptr;
}

void ButtonSetsPresent(CButton* button, bool present[kSetCount]) {
    for (int32_t set = 0; set < kSetCount; ++set)
        present[set] = HasItems(ButtonStateSetOf(button, set));
    if (button->IsPush())
        present[kSetButtonOn] = false;
    if (button->GetAlwaysHot())
        present[kSetHotZone] = true;
}

void BuildButtonAs3Snippets(CButton* button, const CButtonAs3Names& names, std::vector<CButtonAs3Snippet>& out) {
    CSnippetWriter(button, names, out).Write();
}

void RegisterButtonAs3() {
    CClassScriptRow row{};
    row.childCode = &AssembleButtonAs3;
    RegisterClassScriptRow(kTypeButton, row);
}
