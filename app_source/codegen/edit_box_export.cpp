// The EditBox's class code: for Flash 8, a field bound to a variable gets get_NAME, run every frame on
// the variable's scope object, which shows the variable's text when it differs, and set_NAME, run by the
// field's onChanged, which writes the typed text into the variable.

#include "codegen/edit_box_export.h"

#include <cstring>

#include "codegen/class_scripts.h"
#include "codegen/frame_code_hooks.h"
#include "object/type_ids.h"
#include "page/fields/edit_box.h"
#include "script/event_scripts.h"
#include "swf/swf_export.h"

namespace {

constexpr int32_t kModeFlash8 = 4;
constexpr const char* kLineBreak = "\r\n";

std::string Trimmed(const char* text) {
    std::string s = text != nullptr ? text : "";
    size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

bool LinksToParent(CEditBox* box) {
    const char* mode = box->GetTextProperty("link_mode");
    return mode == nullptr || std::strcmp(mode, "parent") == 0;
}

// The object's instance path in the export (Flash 8's dot form), or the fallback.
std::string DotPath(CObject* object, const std::string& fallback) {
    CSwfExport* ex = SwfExportOf(object);
    const CSwfElementState* st = ex != nullptr ? ex->Find(object) : nullptr;
    return st != nullptr && !st->dotPath.empty() ? st->dotPath : fallback;
}

void AssembleEditBoxScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    AssembleDisplayClassScript(walk, unit, holder, parent);
    CEditBox* box = AsEditBox(unit);
    if (box == nullptr || walk.registry == nullptr || !(walk.mode & kModeFlash8))
        return;
    CObject* scope = box->ResolveLinkTarget(nullptr);
    const char* name = ExportWalkHooks().exportName != nullptr ? ExportWalkHooks().exportName(box) : "";
    std::string path = name != nullptr ? name : "", scopePath = "root";
    if (!LinksToParent(box)) {
        path = DotPath(box, path);
        if (scope != nullptr && scope != box->GetProject(nullptr))
            scopePath = DotPath(scope, scopePath);
    }
    CEditBoxFlash8Text text = WriteEditBoxFlash8Text(box, name, path.c_str(), scopePath.c_str());
    if (text.functions.empty())
        return;
    if (!text.onChanged.empty())
        walk.registry->AddEventScript(box, nullptr, kEventMemberHandler, kModeFlash8, text.onChanged.c_str(),
                                      "onChanged", 0);
    // A field whose scope cannot be found has nowhere to keep its functions.
    if (scope == nullptr)
        return;
    walk.registry->AddEventScript(scope, nullptr, kEventEnterFrameHandler, kModeFlash8, text.enterFrame.c_str(),
                                  nullptr, 0);
    walk.registry->AddEventScript(scope, nullptr, kEventConstructorSecond, kModeFlash8, text.functions.c_str(),
                                  nullptr, 0);
}

}  // namespace

CEditBoxFlash8Text WriteEditBoxFlash8Text(CEditBox* box, const char* name, const char* path, const char* scope) {
    CEditBoxFlash8Text out;
    std::string variable = Trimmed(box->GetVariable());
    if (variable.empty())
        return out;
    std::string n = name != nullptr ? name : "", p = path != nullptr ? path : "";
    bool setValue = box->GetBooleanProperty("set_value");
    // set_NAME is a function of the scope object, not of the field: outside the parent's timeline the
    // handler reaches it through the scope's path.
    if (setValue)
        out.onChanged = (LinksToParent(box) ? "set_" + n : std::string(scope != nullptr ? scope : "root") + ".set_" + n) +
                        "();" + kLineBreak;
    out.enterFrame = "get_" + n + "();" + kLineBreak;
    out.functions = "function get_" + n + " (){ _temp = String(" + variable + "); if (_temp != " + p +
                    ".htmlText) " + p + ".htmlText = _temp; }";
    if (setValue)
        out.functions += "function set_" + n + " (){ " + variable + " = " + p + ".htmlText; }";
    return out;
}

void RegisterEditBoxExport() {
    CClassScriptRow row{};
    row.assemble = AssembleEditBoxScript;
    RegisterClassScriptRow(kTypeEditBox, row);
}
