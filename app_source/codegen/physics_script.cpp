// The physics of a sprite as code of its class: the physics state as members, the motion step run on
// every frame and the function `physics` of the template, which advances one axis as the preview does.
//
// Players keep a clip's position in twips and its alpha in 1/256 steps, so a slow sprite read back from
// the clip each frame would never move. The motion step therefore keeps x, y and alpha in members
// (_mx, _my, _malpha), writes them to the clip, notes what the clip then holds (_wx, _wy, _walpha) and
// reads the clip again only when something else moved it.
#include <cstring>
#include <string>

#include "codegen/class_scripts.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/file.h"
#include "core/text_string.h"
#include "elements/image.h"
#include "script/event_scripts.h"

namespace {

constexpr int32_t kModesFlash9 = kExportFlash9Source | kExportFlash9Abc;

const char* const kMembers[] = {"velocity_x",   "velocity_y",   "acceleration_x", "acceleration_y",
                                "relative_acceleration_x", "relative_acceleration_y",
                                "scale_rate_x", "scale_rate_y", "alpha_rate",     "friction_x",
                                "friction_y",   "angular_velocity", "angular_acceleration", "angular_friction"};

bool IsRelativeMember(const char* name) { return std::strncmp(name, "relative_", 9) == 0; }

std::string Text(const CString& s) { return std::string(s.data != nullptr ? s.data : "", static_cast<size_t>(s.length)); }

// The member declarations (Flash 8: assignments that clones skip).
std::string Declarations(CImage* element, int32_t mode, bool relative) {
    CCodeString code;
    code.exportMode = mode;
    if (mode & kExportFlash8) {
        code.Append("if (_cc == null){");
        code.Append(NewLine());
    }
    for (const char* name : kMembers) {
        if (IsRelativeMember(name) && !relative) continue;
        code.AppendRealDeclaration("public", name, element->GetNumberProperty(name), true);
    }
    return Text(code);
}

// The kept position and alpha of the motion step (Flash 9 and C# declare them; Flash 8 starts them
// undefined, which reads as "moved by something else").
std::string KeptMembers(int32_t mode) {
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

// The motion step, with "period" and "centiod" still in place.
std::string MotionStep(CImage* element, int32_t mode, bool relative) {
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
    s += "velocity_x = physics (velocity_x, acceleration_x, " + Real(element->GetNumberProperty("maximum_velocity_x"), mode) +
         ", friction_x);\n";
    s += "velocity_y = physics (velocity_y, acceleration_y, " + Real(element->GetNumberProperty("maximum_velocity_y"), mode) +
         ", friction_y);\n";
    s += "angular_velocity = physics (angular_velocity, angular_acceleration, " +
         Real(element->GetNumberProperty("maximum_angular_velocity"), mode) + ", angular_friction);\n";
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

void WritePhysicsScript(CClassScriptWalk& walk, CImage* element, CObject*) {
    const int32_t mode = walk.mode;
    const bool relative = element->GetBooleanProperty("relative_acceleration_enable");
    std::string declarations = Declarations(element, mode, relative);
    if (mode & (kModesFlash9 | kExportCSharp)) {
        walk.registry->AddEventScript(element, nullptr, kEventMemberVariables, mode, declarations.c_str(), nullptr,
                                      kScriptTwoLineBreaks);
        walk.registry->AddEventScript(element, nullptr, kEventMemberVariables, mode, KeptMembers(mode).c_str(), nullptr,
                                      kScriptNoDuplicates);
    } else {
        declarations += "}\r\n\r\n";
        walk.registry->AddEventScript(element, nullptr, kEventConstructorFirst, mode, declarations.c_str(), nullptr, 0);
    }
    const double period = walk.secondsPerFrame;
    std::string step = MotionStep(element, mode, relative);
    ReplaceAll(step, "centiod", Real(period / 100, mode));
    ReplaceAll(step, "period", Real(period, mode));
    walk.registry->AddEventScript(element, nullptr, kEventEnterFrameHandler, mode, step.c_str(), nullptr,
                                  kScriptTwoLineBreaks);
    const std::string* physics = PhysicsTemplate(walk);
    if (physics == nullptr) return;
    int32_t events = (mode & kExportFlash8) ? kEventEnterFrameHandler : kEventMemberFunctions;
    walk.registry->AddEventScript(element, nullptr, events, mode, physics->c_str(), nullptr, 0);
}
