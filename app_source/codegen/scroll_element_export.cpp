// The ScrollElement's class code. In ActionScript 2 the element keeps clicker and counter (set by its
// arrow buttons) and setRatio, which puts the slider where the text stands unless the user drags it;
// the slider tells the text where it was dragged to, and the frame loop repeats a held arrow's step.
// In ActionScript 3 the same as class members, without the repeat.

#include "codegen/scroll_element_export.h"

#include "codegen/class_scripts.h"
#include "codegen/html_element_export.h"
#include "elements/buttons/button.h"
#include "elements/buttons/scroll_element.h"
#include "object/object_paths.h"
#include "platform/rect.h"
#include "script/event_scripts.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "vector/paint/paint.h"

namespace {

constexpr int32_t kModeFlash8 = 4;
constexpr int32_t kModesFlash9 = 0xA0;
constexpr const char* kLineBreak = "\r\n";

std::string DotPath(CObject* object) {
    CSwfExport* ex = object != nullptr ? SwfExportOf(object) : nullptr;
    const CSwfElementState* st = ex != nullptr ? ex->Find(object) : nullptr;
    return st != nullptr ? st->dotPath : std::string();
}

void Add(CClassScriptWalk& walk, CObject* on, int32_t section, const std::string& code, const char* handler) {
    if (!code.empty())
        walk.registry->AddEventScript(on, nullptr, section, walk.mode, code.c_str(), handler, 0);
}

void AssembleScrollElementScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    AssembleDisplayClassScript(walk, unit, holder, parent);
    auto* scroll = dynamic_cast<CScrollElement*>(unit);
    CPaint* slider = scroll != nullptr ? scroll->GetSlider() : nullptr;
    CRect limits{};
    if (slider == nullptr || walk.registry == nullptr || !slider->GetDragLimits(limits))
        return;
    std::string sliderPath = DotPath(slider);
    if (walk.mode & kModeFlash8) {
        CScrollElementCode code = WriteScrollElementCode(scroll, false, sliderPath.c_str(), "");
        Add(walk, scroll, kEventConstructorFirst, code.init, nullptr);
        Add(walk, slider, kEventMouseHandlers, "_drag = true;", "onPress");
        Add(walk, slider, kEventMouseHandlers, "_drag = false;", "onRelease");
        Add(walk, slider, kEventMouseHandlers, "onRelease();", "onReleaseOutside");
        Add(walk, slider, kEventMouseHandlers, code.onMouseMove, "onMouseMove");
        Add(walk, scroll, kEventEnterFrameHandler, code.frameLoop, nullptr);
    } else if (walk.mode & kModesFlash9) {
        CObject* target = scroll->GetTarget();
        if (target == nullptr)
            return;
        std::string targetPath = DotPath(target);
        CScrollElementCode code = WriteScrollElementCode(scroll, true, sliderPath.c_str(), targetPath.c_str());
        Add(walk, scroll, kEventMemberVariables, code.members, nullptr);
        Add(walk, scroll, kEventMemberFunctions, code.setRatio, nullptr);
        Add(walk, slider, kEventMemberVariables, code.sliderMember, nullptr);
        Add(walk, slider, kEventMouseHandlers, std::string("_drag = true;") + kLineBreak, "mouseDown");
        Add(walk, slider, kEventMouseHandlers, std::string("_drag = false;") + kLineBreak, "mouseUp");
        Add(walk, slider, kEventMouseHandlers, std::string("onMouseUp (_e);") + kLineBreak, "mouseOut");
        Add(walk, slider, kEventMouseHandlers, code.mouseMove, "mouseMove");
    }
}

// The bar is a sprite holding its track, slider and arrow buttons, each defined first and placed in
// its first frame (the slider and the buttons under their instance names, which the code reaches them
// by), then the bar's own code.
void ExportScrollElementDefinitions(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    auto* scroll = dynamic_cast<CScrollElement*>(unit);
    if ((flags & kSwfWalkShadows) || scroll == nullptr)
        return;
    ExportSwfContainer(ex, scroll, nullptr, 0);
    const std::vector<CObject*> parts = {static_cast<CObject*>(scroll->GetBase()), scroll->GetSlider(),
                                         scroll->GetUpButton(), scroll->GetDownButton()};
    BuildSwfPlacementSprite(ex, scroll, true, &parts);
    if (list != nullptr)
        list->push_back(scroll);
}

}  // namespace

CScrollElementCode WriteScrollElementCode(CScrollElement* scroll, bool flash9, const char* slider, const char* target) {
    CScrollElementCode out;
    const std::string s = slider != nullptr ? slider : "", track = std::to_string(scroll->SliderTravel());
    const std::string crlf = kLineBreak;
    if (flash9) {
        out.members = "public var clicker:int = 0;\npublic var counter:int = 0;\n";
        out.setRatio = "public function setRatio (r:Number):void\n{\nif (!" + s + "._drag){" + crlf +
                       "var p:Number = r * " + track + crlf + s + ".y = p;}\n}" + crlf;
        out.sliderMember = "public var _drag:Boolean = false;\n";
        out.mouseMove = "if (_drag) " + std::string(target != nullptr ? target : "") + ".moveScroll (y / " + track + ");\n";
        return out;
    }
    out.init = "clicker = 0;" + crlf + "counter = 0;" + crlf + s + "._drag = false;" + crlf + "function setRatio (r){" +
               crlf + "if (!" + s + "._drag){" + crlf + "var p = r * " + track + ";\n" + s + "._y = p;}}" + crlf;
    const char* link = scroll->GetTextProperty("link");
    if (link == nullptr || link[0] == 0 || scroll->GetTarget() == nullptr)
        return out;
    // The path goes into a string literal of the script.
    const std::string path = As3StringBody(link);
    // The slider's handler runs on the slider, a level below the element the link is relative to.
    std::string fromSlider = path;
    CObject* linked = scroll->GetTarget();
    if (CPaint* knob = scroll->GetSlider(); knob != nullptr && linked != nullptr) {
        CString relative;
        linked->GetPath(relative, kPathRelative, knob, false);
        if (relative.data != nullptr && relative.data[0] != 0)
            fromSlider = As3StringBody(relative.data);
    }
    out.onMouseMove = "if (_drag) link(\"" + fromSlider + "\").moveScroll (_y / " + track + ");" + crlf;
    out.frameLoop = "if (clicker){ counter--; " + crlf + "if (counter < 0){ counter = 2; " + crlf + "link(\"" + path +
                    "\").clickScroll (clicker);}}" + crlf;
    return out;
}

void RegisterScrollElementExport() {
    CClassScriptRow row{};
    row.assemble = AssembleScrollElementScript;
    RegisterClassScriptRow(kTypeScrollElement, row);
    CSwfWalkRow walk{};
    walk.exportDefinitions = ExportScrollElementDefinitions;
    walk.instancePaths = AssignInstancePathsWithParts;
    RegisterSwfWalkRow(kTypeScrollElement, walk);
}
