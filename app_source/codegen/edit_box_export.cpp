// The EditBox's class code: for Flash 8, a field bound to a variable gets get_NAME, run every frame on
// the variable's scope object, which shows the variable's text when it differs, and set_NAME, run by the
// field's onChanged, which writes the typed text into the variable.

#include "codegen/edit_box_export.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "codegen/class_scripts.h"
#include "codegen/frame_code_hooks.h"
#include "codegen/html_element_export.h"
#include "core/charset.h"
#include "script/as3_catalogue.h"
#include "values/color_value.h"
#include "object/type_ids.h"
#include "page/fields/edit_box.h"
#include "script/event_scripts.h"
#include "swf/edit_text_export.h"
#include "swf/swf_export.h"
#include "timeline/component_paths.h"
#include "timeline/project.h"

namespace {

constexpr int32_t kModeFlash8 = 4;
constexpr int32_t kModeAs3Source = 0x20;
constexpr int32_t kModesFlash9 = 0xA0;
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

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// init_text as the field's character set reads it (UTF-8 text under a single-byte set as UTF-8), as
// the body of a double-quoted ActionScript 3 string: characters past ASCII as \u escapes, CR LF as CR.
std::string InitTextLiteral(CEditBox* box) {
    const char* text = box->GetInitText();
    if (text == nullptr)
        return {};
    int charset = CharsetFromName(box->GetTextProperty("font_charset"));
    bool utf8 = IsMultiByteCharset(charset) || TextReadsAsUtf8(text, charset);
    std::string ascii, out;
    auto unit = [&out](uint32_t u) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04X", u);
        out += hex;
    };
    for (int pos = 0;; pos++) {
        uint32_t c = NextTextChar(text, pos, utf8, utf8 ? 134 : charset);
        if (c == 0)
            break;
        if (c == '\r' && text[pos + 1] == '\n') {
            // One line end: the player's field takes CR and LF each as a line of its own.
            out += "\\r";
            pos++;
        } else if (c < 128) {
            out += As3StringBody(std::string(1, static_cast<char>(c)));
        } else if (c > 0xFFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// The object's instance path in the export (Flash 8's dot form), or the fallback.
std::string DotPath(CObject* object, const std::string& fallback) {
    CSwfExport* ex = SwfExportOf(object);
    const CSwfElementState* st = ex != nullptr ? ex->Find(object) : nullptr;
    return st != nullptr && !st->dotPath.empty() ? st->dotPath : fallback;
}

// What a linked scroll bar calls on the field: an arrow steps it by lines, the slider's drag moves it
// to a share of its lines.
constexpr const char* kAs3ScrollFunctions =
    "public function clickScroll (i:int):void\n{\nscrollV += i;\n}\n"
    "public function moveScroll (i:Number):void\n{\nscrollV = i * maxScrollV;\n}\n";

// The source's font movie of a box that embeds its font: its path in the component folder, the file
// written when the walk may write files. Empty in the built-in route.
std::string EditBoxFontMovie(CClassScriptWalk& walk, CEditBox* box) {
    CProject* copy = AsProject(walk.exportCopy);
    if (!(walk.mode & kModeAs3Source) || !box->GetExportFont() || copy == nullptr)
        return {};
    std::string full, relative;
    if (ClaimOwnComponentFile(walk.componentFiles, box, copy, (walk.flags & 0x1) != 0, full, relative))
        WriteAs3FontMovie(copy, box, full.c_str());
    return relative;
}

void AssembleEditBoxAs3(CClassScriptWalk& walk, CEditBox* box) {
    CAs3ExportLists& lists = walk.registry->Lists();
    for (const char* path : {"flash.text.TextField", "flash.text.TextFormat", "flash.text.TextFieldType"})
        AddScriptImport(lists, path);
    const char* name = ExportWalkHooks().exportName != nullptr ? ExportWalkHooks().exportName(box) : "";
    CString linkText;
    CObject* scope = box->ResolveLinkTarget(&linkText);
    const char* className = ClassScriptRecorder().className != nullptr ? ClassScriptRecorder().className(box) : nullptr;
    std::string setter = std::string("set") + (className != nullptr ? className : "");
    const std::string fontMovie = EditBoxFontMovie(walk, box);
    CEditBoxAs3Text text = WriteEditBoxAs3Text(box, fontMovie.empty() ? nullptr : fontMovie.c_str(), name,
                                               LinksToParent(box) ? "" : "_elements.",
                                               linkText.data != nullptr ? linkText.data : "", setter.c_str());
    if (!text.members.empty())
        walk.registry->AddEventScript(box, nullptr, kEventMemberVariables, walk.mode, text.members.c_str(), nullptr, 0);
    walk.registry->AddEventScript(box, nullptr, kEventConstructorFirst, walk.mode, text.constructor.c_str(), nullptr, 0);
    if (box->FindScrollElement() != nullptr)
        walk.registry->AddEventScript(box, nullptr, kEventMemberFunctions, walk.mode, kAs3ScrollFunctions, nullptr, 0);
    if (text.frameRead.empty())
        return;
    AddScriptImport(lists, "flash.events.Event");
    if (!text.onChange.empty())
        walk.registry->AddEventScript(box, nullptr, kEventOtherHandlers, walk.mode, text.onChange.c_str(), "change", 0);
    if (scope == nullptr)
        return;
    if (!text.setter.empty())
        walk.registry->AddEventScript(scope, nullptr, kEventMemberFunctions, walk.mode, text.setter.c_str(), nullptr,
                                      kScriptTranslate);
    walk.registry->AddEventScript(scope, nullptr, kEventEnterFrameHandler, walk.mode, text.frameDeclare.c_str(), nullptr,
                                  kScriptNoDuplicates);
    walk.registry->AddEventScript(scope, nullptr, kEventEnterFrameHandler, walk.mode, text.frameRead.c_str(), nullptr,
                                  kScriptTranslate);
}

void AssembleEditBoxScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    AssembleDisplayClassScript(walk, unit, holder, parent);
    CEditBox* box = AsEditBox(unit);
    if (box == nullptr || walk.registry == nullptr)
        return;
    if (walk.mode & kModesFlash9)
        AssembleEditBoxAs3(walk, box);
    if (!(walk.mode & kModeFlash8))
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

CEditBoxAs3Text WriteEditBoxAs3Text(CEditBox* box, const char* fontMovie, const char* name, const char* prefix,
                                    const char* link, const char* setter) {
    CEditBoxAs3Text out;
    const char* faceText = box->GetFontFace();
    std::string face = faceText != nullptr ? faceText : "Arial";
    bool embed = box->GetExportFont();
    // The compiler takes no system font: it embeds the font of a movie of ours by its symbol.
    if (embed && fontMovie != nullptr)
        out.members = As3FontEmbedMember(fontMovie) + "\n";
    std::string& c = out.constructor;
    c += "var format:TextFormat = new TextFormat;\n";
    c += "format.font = \"" + (embed ? std::string("myFont") : As3StringBody(face)) + "\";\n";
    uint32_t colour = 0;
    if (CUnit* v = box->PropertyValue(box->FindProperty("text_color")); v != nullptr && v->GetTypeId() == kTypeColorValue) {
        auto* cv = static_cast<CColorValue*>(v);
        colour = (static_cast<uint32_t>(cv->red) << 16) | (static_cast<uint32_t>(cv->green) << 8) | cv->blue;
    }
    if (colour != 0)
        c += "format.color = " + std::to_string(colour) + ";\n";
    // The size is the preview's em in pixels, as the Flash 8 field's height is.
    double points = box->GetFontHeight() + box->GetExportAdjust();
    double em = std::ceil((std::isfinite(points) ? points : 12) * 4.0 / 3.0 - 1e-9);
    int32_t size = em < 1 ? 1 : em > 2000 ? 2000 : static_cast<int32_t>(em);
    if (size != 12)
        c += "format.size = " + std::to_string(size) + ";\n";
    if (box->GetFontBold())
        c += "format.bold = true;\n";
    if (box->GetFontItalic())
        c += "format.italic = true;\n";
    c += "format.leftMargin = " + std::to_string(box->GetLeftMargin()) + ";\n";
    if (!box->readOnly)
        c += "type = TextFieldType.INPUT;\n";
    if (!box->IsSelectable())
        c += "selectable = false;\n";
    c += "width = " + std::to_string(static_cast<int64_t>(box->GetBoundsWidth())) + ";\n";
    c += "height = " + std::to_string(static_cast<int64_t>(box->GetBoundsHeight())) + ";\n";
    c += "defaultTextFormat = format;\n";
    c += "text = \"" + InitTextLiteral(box) + "\";\n";
    if (embed)
        c += "embedFonts = true;\n";
    if (box->multiline)
        c += "multiline = true;\n";
    if (box->wordWrap)
        c += "wordWrap = true;\n";
    if (box->IsPassword())
        c += "displayAsPassword = true;\n";
    if (box->GetMaxLengthOn())
        c += "maxChars = " + Number(box->GetNumberProperty("max_length")) + ";\n";
    if (box->GetBooleanProperty("border")) {
        c += "border = true;\n";
        uint32_t b = box->GetBorderColor(0);
        uint32_t rgb = ((b & 0xFF) << 16) | (b & 0xFF00) | ((b >> 16) & 0xFF);
        if (rgb != 0)
            c += "borderColor = " + std::to_string(rgb) + ";\n";
        c += "background = true;\n";
        uint32_t background = box->GetBackgroundColor(true) & 0xFFFFFF;
        if (background != 0xFFFFFF)
            c += "backgroundColor = " + std::to_string(background) + ";\n";
    }
    std::string variable = Trimmed(box->GetVariable());
    if (variable.empty())
        return out;
    std::string p = prefix != nullptr ? prefix : "", n = name != nullptr ? name : "", s = setter != nullptr ? setter : "";
    if (box->GetBooleanProperty("set_value")) {
        out.onChange = "var owner:* = " + p + (link != nullptr ? link : "") + ";\nowner." + s + "();\n";
        out.setter = "public function " + s + "():void\n{\n" + variable + " = " + p + n + ".text;\n}\n";
    }
    out.frameDeclare = "var _text:String;\n";
    out.frameRead = "_text = String(" + variable + ");\nif (_text != " + p + n + ".text) " + p + n + ".text = _text;\n";
    return out;
}

void RegisterEditBoxExport() {
    CClassScriptRow row{};
    row.assemble = AssembleEditBoxScript;
    RegisterClassScriptRow(kTypeEditBox, row);
}
