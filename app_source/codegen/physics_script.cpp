// The physics of a sprite as code of its class: the physics state as members, the motion step run on
// every frame and the function `physics` of the template, which advances one axis as the preview does.
//
// Players keep a clip's position in twips and its alpha in 1/256 steps, so a slow sprite read back from
// the clip each frame would never move. The motion step therefore keeps x, y and alpha in members
// (_mx, _my, _malpha), writes them to the clip, notes what the clip then holds (_wx, _wy, _walpha) and
// reads the clip again only when something else moved it.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "codegen/class_scripts.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/file.h"
#include "core/number_text.h"
#include "core/text_string.h"
#include "elements/image.h"
#include "script/event_scripts.h"

using namespace std::string_view_literals;

namespace {

constexpr int32_t kModesFlash9 = kExportFlash9Source | kExportFlash9Abc;

std::string Text(const CString& s) { return std::string(s.data != nullptr ? s.data : "", static_cast<size_t>(s.length)); }

// The language of the member lines: Flash 8 or not, and C#, AS3, Flash 8 or no type.
int LanguageIndex(int32_t mode) {
    const int typed = (mode & kExportCSharp) ? 0 : (mode & kModesFlash9) ? 1 : (mode & kExportFlash8) ? 2 : 3;
    return ((mode & kExportFlash8) ? 0 : 4) + typed;
}

// The start of each member's declaration line for the mode: "public " unless in Flash 8 (where the
// lines are assignments, so the members stay undeclared), then the language's declaration of the name
// (none for the player and editor).
const std::string* DeclarationHeads(int32_t mode) {
    static const auto made = [] {
        static constexpr std::string_view kHeads[3] = {"float "sv, "var "sv, ""sv};
        static constexpr std::string_view kTypes[3] = {" = "sv, ":Number = "sv, " = "sv};
        std::array<std::array<std::string, kPhysicsMemberCount>, 8> heads;
        for (int language = 0; language < 8; ++language)
            for (int k = 0; k < kPhysicsMemberCount; ++k) {
                std::string& head = heads[static_cast<size_t>(language)][static_cast<size_t>(k)];
                if (language >= 4) head = "public ";
                const int typed = language % 4;
                if (typed == 3) continue;
                head += kHeads[typed];
                head += kPhysicsMemberTexts[k];
                head += kTypes[typed];
            }
        return heads;
    }();
    return made[static_cast<size_t>(LanguageIndex(mode))].data();
}

// The same heads with the line of a member at 0 completed ("0;" and a line break; untyped: ";").
const std::string* ZeroDeclarations(int32_t mode) {
    static const auto made = [] {
        std::array<std::array<std::string, kPhysicsMemberCount>, 8> lines;
        constexpr int32_t kTyped[4] = {kExportCSharp, kExportFlash9Abc, kExportFlash8, 0};
        for (int language = 0; language < 8; ++language) {
            // A mode of that language: Flash 8 in the first four.
            const int32_t typed = kTyped[language % 4];
            const int32_t of = (language < 4 ? kExportFlash8 : 0) | typed;
            for (int k = 0; k < kPhysicsMemberCount; ++k)
                lines[static_cast<size_t>(language)][static_cast<size_t>(k)] =
                    DeclarationHeads(of)[k] + (typed != 0 ? "0;\r\n" : ";\r\n");
        }
        return lines;
    }();
    return made[static_cast<size_t>(LanguageIndex(mode))].data();
}

// The member declarations (Flash 8: assignments that clones skip), one line each as the code string's
// declarations write them.
void AppendDeclarations(std::string& code, const CSpritePhysics& physics, int32_t mode) {
    const bool typed = (mode & (kExportCSharp | kModesFlash9 | kExportFlash8)) != 0;
    const std::string* heads = DeclarationHeads(mode);
    // Most members are 0: their whole line is made once (a 0 is written "0" whenever any digits are).
    const std::string* zeros = RealDigits() >= 1 || !typed ? ZeroDeclarations(mode) : nullptr;
    CTextAppender out(code, 1024);
    if (mode & kExportFlash8) out.Text("if (_cc == null){\r\n"sv);
    for (int k = 0; k < kPhysicsMemberCount; ++k) {
        if (!physics.relative && IsRelativePhysicsMember(k)) continue;
        if (zeros != nullptr && (!typed || physics.members[k] == 0)) {
            out.Text(zeros[k]);
            continue;
        }
        out.Text(heads[k]);
        out.DeclaredReal(physics.members[k], mode);
        out.Text(";\r\n"sv);
    }
}

// The kept position and alpha of the motion step (Flash 9 and C# declare them; Flash 8 starts them
// undefined, which reads as "moved by something else").
const char* KeptMembers(int32_t mode) {
    if (mode & kExportCSharp)
        return "public float _mx = 0f;\npublic float _my = 0f;\npublic float _malpha = 1f;\n"
               "public float _wx = float.NaN;\npublic float _wy = float.NaN;\npublic float _walpha = float.NaN;\n";
    return "public var _mx:Number = 0;\npublic var _my:Number = 0;\npublic var _malpha:Number = 1;\n"
           "public var _wx:Number = NaN;\npublic var _wy:Number = NaN;\npublic var _walpha:Number = NaN;\n";
}

std::string Real(double x, int32_t mode) {
    std::string text = ShortReal(x);
    if ((mode & kExportCSharp) && text.find('.') != std::string::npos) text += 'f';
    return text;
}

// The motion step up to the maxima, with "period" still in place.
std::string MotionStepHead(int32_t mode, bool relative) {
    const bool cs = (mode & kExportCSharp) != 0;
    std::string s;
    s += "if (_wx != x) _mx = x;\n";
    s += "if (_wy != y) _my = y;\n";
    s += "if (_walpha != alpha) _malpha = alpha;\n";
    s += "if (velocity_x != 0) _mx += velocity_x * period;\n";
    s += "if (velocity_y != 0) _my += velocity_y * period;\n";
    // The relative thrust turns with the rotation the step starts from, as in the preview.
    if (relative) {
        s += cs ? "float angle = rotation * " : "var angle:Number = rotation * ";
        s += Real(0.0174532925, mode) + ";\n";
    }
    s += "if (angular_velocity != 0) rotation += angular_velocity * period;\n";
    if (relative) {
        const char* cosine = cs ? "(float)Math.Cos (angle)" : "Math.cos (angle)";
        const char* sine = cs ? "(float)Math.Sin (angle)" : "Math.sin (angle)";
        s += "if (relative_acceleration_x != 0 || relative_acceleration_y != 0){\n";
        s += std::string("velocity_x += (relative_acceleration_x * ") + cosine + " - relative_acceleration_y * " + sine +
             ") * period;\n";
        s += std::string("velocity_y += (relative_acceleration_x * ") + sine + " + relative_acceleration_y * " + cosine +
             ") * period;}\n";
    }
    return s;
}

// The motion step after the maxima, with "centiod" still in place.
std::string MotionStepTail() {
    std::string s;
    s += "if (scale_rate_x != 0) scaleX += scale_rate_x * centiod;\n";
    s += "if (scale_rate_y != 0) scaleY += scale_rate_y * centiod;\n";
    s += "if (alpha_rate != 0) _malpha += alpha_rate * centiod;\n";
    s += "if (_malpha > 1) _malpha = 1; else if (_malpha < 0) _malpha = 0;\n";
    s += "x = _mx; _wx = x;\n";
    s += "y = _my; _wy = y;\n";
    s += "alpha = _malpha; _walpha = alpha;\n";
    return s;
}

void ReplaceAll(std::string& text, const std::string& search, const std::string& with) {
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at + with.size()))
        text.replace(at, search.size(), with);
}

// Appends the motion step of the element: the walk's fixed parts with the time step in place, made
// once, around the element's maxima.
void AppendMotionStep(std::string& s, CClassScriptWalk& walk, const CSpritePhysics& physics) {
    const int32_t mode = walk.mode;
    if (!walk.motionStepMade) {
        walk.motionStepMade = true;
        const std::string period = Real(walk.secondsPerFrame, mode);
        for (int i = 0; i < 2; ++i) {
            walk.motionStepHead[i] = MotionStepHead(mode, i == 1);
            ReplaceAll(walk.motionStepHead[i], "period", period);
        }
        walk.motionStepTail = MotionStepTail();
        ReplaceAll(walk.motionStepTail, "centiod", Real(walk.secondsPerFrame / 100, mode));
    }
    const bool cs = (mode & kExportCSharp) != 0;
    auto maximum = [&](double x) {
        const size_t at = s.size();
        AppendShortReal(s, x);
        if (cs && s.find('.', at) != std::string::npos) s += 'f';
    };
    s += walk.motionStepHead[physics.relative ? 1 : 0];
    s += "velocity_x = physics (velocity_x, acceleration_x, "sv;
    maximum(physics.maxima[0]);
    s += ", friction_x);\nvelocity_y = physics (velocity_y, acceleration_y, "sv;
    maximum(physics.maxima[1]);
    s += ", friction_y);\nangular_velocity = physics (angular_velocity, angular_acceleration, "sv;
    maximum(physics.maxima[2]);
    s += ", angular_friction);\n"sv;
    s += walk.motionStepTail;
}

// The template's section for the walk's mode with the time step in place, read once per walk; null
// when it cannot be read (reported once by the file layer).
const std::string* PhysicsTemplate(CClassScriptWalk& walk) {
    if (!walk.physicsTemplateRead) {
        walk.physicsTemplateRead = true;
        CString text;
        walk.physicsTemplateFound = text.LoadFromFile(kPhysicsTemplateName);
        if (walk.physicsTemplateFound) {
            walk.physicsTemplate = PhysicsTemplateSection(Text(text), walk.mode);
            ReplaceAll(walk.physicsTemplate, "period", Real(walk.secondsPerFrame, walk.mode));
        }
    }
    return walk.physicsTemplateFound ? &walk.physicsTemplate : nullptr;
}

}  // namespace

// The template holds one section per language, each starting with a line "#language <name>" (as2, as3,
// cs); text before the first such line belongs to no language.
std::string PhysicsTemplateSection(const std::string& text, int32_t mode) {
    const char* language = (mode & kExportCSharp) ? "cs" : (mode & kModesFlash9) ? "as3" : "as2";
    const std::string marker = "#language ";
    std::string out;
    bool inside = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, marker.size(), marker) == 0) {
            inside = line.substr(marker.size()) == language;
        } else if (inside) {
            out += line;
            out += '\n';
        }
        at = end + 1;
    }
    return out;
}

const std::string_view kPhysicsMemberTexts[kPhysicsMemberCount] = {
    "velocity_x",   "velocity_y",   "acceleration_x", "acceleration_y", "relative_acceleration_x",
    "relative_acceleration_y", "scale_rate_x", "scale_rate_y", "alpha_rate", "friction_x",
    "friction_y",   "angular_velocity", "angular_acceleration", "angular_friction"};

namespace {

constexpr int kPhysicsValueCount = kPhysicsMemberCount + 4;

const char* PhysicsValueName(int k) {
    static const char* const kOthers[4] = {"maximum_velocity_x", "maximum_velocity_y", "maximum_angular_velocity",
                                           "relative_acceleration_enable"};
    return k < kPhysicsMemberCount ? kPhysicsMemberTexts[k].data() : kOthers[k - kPhysicsMemberCount];
}

// The layout of the element's records: each value at its first record; names that start with another
// letter are passed over at once.
void ReadPhysicsLayout(CImage* element, CPhysicsLayout& layout) {
    const int32_t n = element->PropertyCount();
    layout.names.resize(static_cast<size_t>(n));
    for (int32_t& i : layout.index) i = -1;
    for (int32_t i = 0; i < n; ++i) {
        const char* name = element->PropertyName(i);
        layout.names[static_cast<size_t>(i)] = name;
        const char c = name != nullptr ? name[0] : 0;
        if (c != 'v' && c != 'a' && c != 'r' && c != 's' && c != 'f' && c != 'm') continue;
        for (int k = 0; k < kPhysicsValueCount; ++k) {
            const char* wanted = PhysicsValueName(k);
            if (layout.index[k] >= 0 || wanted[0] != c || std::strcmp(wanted, name) != 0) continue;
            layout.index[k] = i;
            break;
        }
    }
    layout.deciding = 0;
    for (int32_t i : layout.index) {
        if (i < 0) {
            layout.deciding = layout.names.size();
            break;
        }
        layout.deciding = std::max(layout.deciding, static_cast<size_t>(i) + 1);
    }
}

// True when the element's records have the layout's deciding names (the very texts: the layout was read
// from a sprite of the same walk, whose names stay).
bool HasLayout(CImage* element, const CPhysicsLayout& layout) {
    const size_t n = static_cast<size_t>(element->PropertyCount());
    if (layout.deciding == layout.names.size() ? n != layout.names.size() : n < layout.deciding) return false;
    for (size_t i = 0; i < layout.deciding; ++i)
        if (element->PropertyName(static_cast<int32_t>(i)) != layout.names[i]) return false;
    return true;
}

}  // namespace

const CSpritePhysics& SpritePhysicsOf(CClassScriptWalk& walk, CImage* element) {
    CSpritePhysics& p = walk.physics;
    if (p.element == element) return p;
    p = CSpritePhysics();
    p.element = element;
    std::vector<CPhysicsLayout>& layouts = walk.physicsLayouts;
    const CPhysicsLayout* layout = nullptr;
    for (auto it = layouts.rbegin(); it != layouts.rend() && layout == nullptr; ++it)
        if (HasLayout(element, *it)) layout = &*it;
    if (layout == nullptr) {
        constexpr size_t kKeptLayouts = 4;
        if (layouts.size() == kKeptLayouts) layouts.erase(layouts.begin());
        layouts.emplace_back();
        ReadPhysicsLayout(element, layouts.back());
        layout = &layouts.back();
    }
    for (int k = 0; k < kPhysicsValueCount; ++k) {
        const int32_t i = layout->index[k];
        if (i < 0) continue;
        CUnit* value = element->PropertyValue(i);
        if (k < kPhysicsMemberCount)
            p.members[k] = value->AsNumber(nullptr);
        else if (k < kPhysicsValueCount - 1)
            p.maxima[k - kPhysicsMemberCount] = value->AsNumber(nullptr);
        else
            p.relative = value->AsBoolean(nullptr);
    }
    return p;
}

void WritePhysicsScript(CClassScriptWalk& walk, CImage* element, CObject*) {
    const int32_t mode = walk.mode;
    const CSpritePhysics& physics = SpritePhysicsOf(walk, element);
    std::string& code = walk.scratch;
    code.clear();
    AppendDeclarations(code, physics, mode);
    if (mode & (kModesFlash9 | kExportCSharp)) {
        walk.registry->AddEventScript(element, nullptr, kEventMemberVariables, mode, code, nullptr,
                                      kScriptTwoLineBreaks);
        walk.registry->AddEventScript(element, nullptr, kEventMemberVariables, mode, KeptMembers(mode), nullptr,
                                      kScriptNoDuplicates | kScriptSharedText);
    } else {
        code += "}\r\n\r\n";
        walk.registry->AddEventScript(element, nullptr, kEventConstructorFirst, mode, code, nullptr, 0);
    }
    code.clear();
    AppendMotionStep(code, walk, physics);
    walk.registry->AddEventScript(element, nullptr, kEventEnterFrameHandler, mode, code, nullptr,
                                  kScriptTwoLineBreaks);
    const std::string* physicsTemplate = PhysicsTemplate(walk);
    if (physicsTemplate == nullptr) return;
    int32_t events = (mode & kExportFlash8) ? kEventEnterFrameHandler : kEventMemberFunctions;
    walk.registry->AddEventScript(element, nullptr, events, mode, *physicsTemplate, nullptr, kScriptSharedText);
}
