// Drag and drop, and boundary detection: the element follows the pointer while the button is held
// (optionally inside a rectangle), and on every frame an element that crosses the edge of the stage
// (or of an area grown around it) wraps to the other side, bounces or runs actions.

#include <cmath>
#include <cstring>

#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/number_text.h"
#include "elements/image.h"
#include "object/property_flags.h"
#include "platform/rect.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "script/action_script.h"
#include "script/as3_catalogue.h"
#include "script/event_scripts.h"
#include "timeline/feature.h"
#include "values/rectangle_value.h"
#include "values/value_units.h"

namespace {

// Two feature classes share the factory at the end. The drag feature's only work here is to write
// script: a start call for the press and stop calls for the release, registered with the export's
// registry. The boundary feature has two paths that must agree: OnTick compares the element's
// bounds with borders taken from StageSize and moves or turns the element itself, while
// AssembleScript registers the text from BoundaryScript, which states the same borders and tests
// as script. A change to a border, a formula or the order of tests in one path has to be repeated
// in the other, or preview and exported movie behave differently.
constexpr int32_t kModesFlash9 = kExportFlash9Source | kExportFlash9Abc;  // 0xa0
constexpr int32_t kModesFlash = kExportFlash8 | kModesFlash9;            // 0xa4
constexpr uint32_t kBoundsFlags = 1 | 2 | 0x20 | 0x40;

bool Is(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

const char* Text(CObject* object, const char* name) {
    const char* text = object->GetTextProperty(name);
    return text != nullptr ? text : "";
}

// The text of the record at, "" without one.
const char* TextAt(CObject* object, int32_t at) {
    // A negative place means the record was not found; that and a null text both become "", which
    // equals none of the area or action names.
    const char* text = at >= 0 ? object->PropertyValue(at)->AsText(nullptr) : nullptr;
    return text != nullptr ? text : "";
}

std::string Int(int64_t n) { return std::to_string(n); }

void ReplaceAll(std::string& text, const char* from, const std::string& to) {
    const size_t n = std::strlen(from);
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // word is not replaced again. Matching is by plain substring, without word boundaries, and the
    // searched text must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, n, to);
}

// The width and height of the canvas of the project above the element (0 without one).
void StageSize(CImage* element, CScriptContext* ctx, int32_t& width, int32_t& height) {
    width = height = 0;
    CObject* project = element->GetProject(ctx);
    // Without a project both sizes stay 0, so callers work with an empty stage at the origin.
    if (project == nullptr) return;
    // Every element with a boundary asks on every frame, mostly of the same project: the class of
    // the last one asked about is kept (an object's serial is never reused), and its canvas is read
    // once per question.
    static thread_local const CObject* keptProject = nullptr;
    static thread_local uint64_t keptSerial = 0;
    static thread_local CBitmap* keptCanvas = nullptr;
    // The address alone cannot identify the project, because a new one may be allocated where a
    // freed one stood; the serial tells them apart. The kept canvas pointer is used only after
    // this test, so one left from an earlier project is never followed.
    if (project != keptProject || project->serial != keptSerial) {
        keptProject = project;
        keptSerial = project->serial;
        keptCanvas = dynamic_cast<CBitmap*>(project);
    }
    // A canvas counts only with a positive width. Otherwise, and for a project that is not a
    // CBitmap, the size is read from the two number properties below.
    if (const CBitmapData* data = keptCanvas != nullptr ? keptCanvas->GetBitmapData() : nullptr; data != nullptr && data->width > 0) {
        width = data->width;
        height = data->height;
        return;
    }
    // Read on every frame of every element with a boundary: the records' places are kept.
    static thread_local int32_t kept[2] = {-1, -1};
    const std::pair<const char*, int32_t*> sizes[] = {{"bitmap_width", &width}, {"bitmap_height", &height}};
    for (int k = 0; k < 2; ++k) {
        auto [name, out] = sizes[k];
        const int32_t at = KeepPropertyIndex(project, kept[k], name);
        // A negative place falls back to the lookup by name. A size whose value is missing is
        // skipped and stays 0, while the other is still read.
        CUnit* value = at >= 0 ? project->GetPropertyAt(at, ctx) : project->GetProperty(name, ctx);
        if (value == nullptr) continue;
        // The reference keeps the value alive during the conversion, so it is given back only
        // after the result has been stored.
        AddReference(value);
        *out = SaturateToInt32(value->AsNumber(ctx));
        ReleaseReference(value);
    }
}

// The SWF 9 export's stage listener that ends an element's drag at a release anywhere.
constexpr char kStopDragListener[] = "onStageMouseUpStopDrag";

class CFeatureDragDrop : public CFeature {
public:
    CFeatureDragDrop(uint32_t flags, int32_t kind) : CFeature(flags, kind) {
        // Without the lowest flag bit the feature starts with no properties, so the code below
        // asks HasProperty or FindProperty before it reads a limit.
        if (!(flags & 1)) return;
        DeclareBoolean("enabled", true, kPropTyped);
        DeclareBoolean("use_limits", false, kPropTyped);
        // The starting limits span 480 by 360 from the origin, but have no effect until
        // "use_limits" is turned on.
        DeclareNewUnit("drag_limits", NewRectangleUnitFromFloatRect(0, 0, 480, 360), 0);
    }
    // The declared "enabled" follows the object's enabled state, which dragging reads.
    void AfterPropertyChange(int32_t index) override {
        CFeature::AfterPropertyChange(index);
        if (index >= 0 && PropertyName(index) == std::string("enabled"))
            enabled = PropertyValue(index)->AsBoolean(nullptr) ? 1 : 0;
    }

    void AssembleScript(const CFeatureExport& out, CImage* element) override {
        // Reads the member that AfterPropertyChange maintains, not the property. A disabled
        // feature leaves no import or handler behind.
        if (!(out.mode & kModesFlash) || !enabled) return;
        CAs3ExportLists& lists = out.registry->Lists();
        AddScriptImport(lists, "flash.events.MouseEvent");
        const bool nine = (out.mode & kModesFlash9) != 0;
        // The false is startDrag's lockCenter argument: the sprite keeps its distance from the
        // pointer instead of jumping to centre on it. The call stays open here so that limits can
        // follow, and is closed after them.
        std::string code = "this.startDrag (false";
        CRect r;
        if (HasProperty("use_limits") && GetBooleanProperty("use_limits") && Limits(r)) {
            code += ",";
            // ActionScript 3 takes a Rectangle of position and size, Flash 8 four edges. Limits
            // from (10, 20) to (110, 70) become "new Rectangle (10,20,100,50)" in the first and
            // "10,20,110,70" in the second. The subtraction is done in 64 bits because the edges
            // may be saturated at both ends of the 32-bit range.
            if (nine)
                code += "new Rectangle (" + Int(r.left) + "," + Int(r.top) + "," + Int(int64_t{r.right} - r.left) + "," +
                        Int(int64_t{r.bottom} - r.top) + ")";
            else
                code += Int(r.left) + "," + Int(r.top) + "," + Int(r.right) + "," + Int(r.bottom);
        }
        code += ");";
        code += NewLine();
        const char* stop = "this.stopDrag();";
        // Flash 8 has a button event for a release outside, so three plain handlers are enough,
        // and the return keeps the stage listener and its imports out of that export.
        if (!nine) {
            out.registry->AddEventScript(element, element, kEventMouseHandlers, out.mode, code.c_str(), "onPress", 0);
            out.registry->AddEventScript(element, nullptr, kEventMouseHandlers, out.mode, stop, "onRelease", 0);
            // A release outside the element ends the drag too.
            out.registry->AddEventScript(element, nullptr, kEventMouseHandlers, out.mode, stop, "onReleaseOutside", 0);
            return;
        }
        AddScriptImport(lists, "flash.events.Event");
        AddScriptImport(lists, "flash.geom.Rectangle");
        // The stage hears a release anywhere, over the element or not. Its listener is a method of
        // its own that only ends the drag: the element's own release handler (with the release
        // features' code) runs at a release over the element alone, and once.
        code += "this.stage.addEventListener (\"mouseUp\", ";
        // The same constant names the listener here and the method declared below; the exported
        // class compiles only while the two agree. Each press adds the listener again, which
        // ActionScript 3 ignores when the same function is already registered for the event.
        code += kStopDragListener;
        code += ");";
        code += NewLine();
        out.registry->AddEventScript(element, element, kEventMouseHandlers, out.mode, code.c_str(), "mouseDown", 0);
        const std::string method = std::string("public function ") + kStopDragListener + " (_e:MouseEvent):void\n{\n" +
                                   stop + "\n}\n";
        // Two drag features on one element would write this same method twice, and a class cannot
        // declare a method twice, hence the no-duplicates flag.
        out.registry->AddEventScript(element, nullptr, kEventMemberFunctions, out.mode, method.c_str(), nullptr,
                                     kScriptNoDuplicates);
    }

private:
    bool Limits(CRect& r) {
        int32_t i = FindProperty("drag_limits");
        CUnit* limits = i >= 0 ? PropertyValue(i) : nullptr;
        // The type test makes the cast below valid, since the property may hold another kind of
        // unit. On false r is not filled in, and the caller then writes a drag without limits.
        if (limits == nullptr || limits->GetTypeId() != kTypeRectangle) return false;
        const CRectF& f = static_cast<CRectangle*>(limits)->bounds;
        // Rounds outwards, so that whole-number limits never cut into the given area: 0.4 to 99.2
        // becomes 0 to 100. Values beyond the 32-bit range are held at its ends.
        r.left = SaturateToInt32(std::floor(f.left));
        r.top = SaturateToInt32(std::floor(f.top));
        r.right = SaturateToInt32(std::ceil(f.right));
        r.bottom = SaturateToInt32(std::ceil(f.bottom));
        return true;
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureDragDrop(flags, kind_); }
};

class CFeatureBoundary : public CFeature {
public:
    CFeatureBoundary(uint32_t flags, int32_t kind) : CFeature(flags, kind) {
        if (!(flags & 1)) return;
        // OnTick and BoundaryScript treat an area other than "outside" and "halfway" as inside,
        // and an action other than "jump", "bounce" and "actions" as nothing to do.
        DeclareText("area", "inside", kPropTyped);
        DeclareText("action", "bounce", kPropTyped);
        CActionScript* actions = new CActionScript(1);
        actions->SetName("Actions", 0);
        DeclareNewUnit("actions", actions, kPropBackLink | kPropSaveWithLoadFile);
    }

    void OnTick(CImage* element, CScriptContext* ctx) override;
    void AssembleScript(const CFeatureExport& out, CImage* element) override;

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureBoundary(flags, kind_); }
};

void CFeatureBoundary::OnTick(CImage* element, CScriptContext* ctx) {
    // These places are shared by all boundary features of the thread, so they are passed through
    // KeepPropertyIndex with this object on every call and not used directly.
    static thread_local int32_t keptArea = -1, keptAction = -1;
    const int32_t areaAt = KeepPropertyIndex(this, keptArea, "area");
    const int32_t actionAt = KeepPropertyIndex(this, keptAction, "action");
    const char* area = TextAt(this, areaAt);
    const char* action = TextAt(this, actionAt);
    const CRect rect = element->GetWindowBounds(kBoundsFlags);
    // Widened before subtracting, because the difference of two 32-bit edges can exceed 32 bits.
    const int64_t w = int64_t{rect.right} - rect.left, h = int64_t{rect.bottom} - rect.top;
    int32_t stageW = 0, stageH = 0;
    StageSize(element, ctx, stageW, stageH);
    // The borders limit the element's edges, not its centre. On a stage 640 wide, an element 100
    // wide may span 0 to 640 inside, -100 to 740 outside and -50 to 690 halfway.
    int64_t left = 0, top = 0, right = stageW, bottom = stageH;
    if (Is(area, "outside")) {
        left = -w, top = -h, right = stageW + w, bottom = stageH + h;
    } else if (Is(area, "halfway")) {
        left = -w / 2, top = -h / 2, right = stageW + w / 2, bottom = stageH + h / 2;
    }
    bool hit = false, moved = false;
    if (Is(action, "jump")) {
        double x = element->GetX(), y = element->GetY();
        // The shift is the border span less the element's width, so the element lands against the
        // opposite border without crossing it. With "outside", a 640 stage and a width of 100 it
        // is 740: a left edge at -101 goes to 639 and the right edge to 739, within 740. The shift
        // is added to the position, so any offset between position and bounds is kept. The two
        // axes are tested separately and may both wrap in one frame.
        if (rect.left < left) {
            x += static_cast<double>(right - left - w);
            moved = true;
        } else if (rect.right > right) {
            x -= static_cast<double>(right - left - w);
            moved = true;
        }
        if (rect.top < top) {
            y += static_cast<double>(bottom - top - h);
            moved = true;
        } else if (rect.bottom > bottom) {
            y -= static_cast<double>(bottom - top - h);
            moved = true;
        }
        if (moved) element->SetPosition(x, y);
        hit = moved;
    } else if (Is(action, "bounce")) {
        hit = true;
        // Sets the sign of the velocity instead of flipping it: an element still past the left
        // border on the next frame keeps moving right, where a flip would send it back out. Only
        // the first crossed side is handled in a frame, so at a corner the horizontal side comes
        // first. The hit is assumed and withdrawn when no side matches.
        if (rect.left < left)
            element->SetVelocityX(std::fabs(element->GetVelocityX()));
        else if (rect.right > right)
            element->SetVelocityX(-std::fabs(element->GetVelocityX()));
        else if (rect.top < top)
            element->SetVelocityY(std::fabs(element->GetVelocityY()));
        else if (rect.bottom > bottom)
            element->SetVelocityY(-std::fabs(element->GetVelocityY()));
        else
            hit = false;
    } else if (Is(action, "actions")) {
        // True on every frame the element is past a border, not only at the moment of crossing, so
        // the actions repeat until it is back within.
        hit = rect.left < left || rect.right > right || rect.top < top || rect.bottom > bottom;
    }
    if (moved) element->Redraw(true);
    // Runs after the move or the turn, so the actions see the new position and velocity. They
    // follow a jump or a bounce as well as the plain "actions" choice.
    if (hit) RunFeatureActions(this, FeatureActions(this), element, ctx);
}

void CFeatureBoundary::AssembleScript(const CFeatureExport& out, CImage* element) {
    if (!(out.mode & kModesFlash) || !enabled) return;
    AddScriptImport(out.registry->Lists(), "flash.events.Event");
    AddScriptImport(out.registry->Lists(), "flash.geom.Rectangle");
    const std::string code = BoundaryScript(this, element, out.mode, out.ctx);
    // Registered for every frame, the counterpart of OnTick. BoundaryScript returns the program's
    // own script language, so the translate flag is needed.
    out.registry->AddEventScript(element, nullptr, kEventEnterFrameHandler, out.mode, code.c_str(), nullptr,
                                 kScriptTranslate | kScriptTwoLineBreaks);
}

}  // namespace

std::string BoundaryScript(CObject* boundary, CImage* element, int32_t mode, CScriptContext* ctx) {
    const std::string nl = NewLine();
    int32_t stageW = 0, stageH = 0;
    // The stage size goes into the script as literal numbers, so the exported code keeps the size
    // the project had at export.
    StageSize(element, ctx, stageW, stageH);
    const char* area = Text(boundary, "area");
    std::string action = Text(boundary, "action");
    // Without physics a bounce has no velocity to turn: its actions run on the crossing alone.
    if (action == "bounce" && !element->HasPhysics()) action = "actions";
    // The translation keeps declared variables as members, initialised once: the flag is cleared
    // again on every frame.
    std::string code = "Rectangle rect = getBounds(root);" + nl + "bool action_flag = false;" + nl +
                       "action_flag = false;" + nl;
    // The tests below name the four borders whatever the area. For inside no border variables are
    // declared, and this flag has the names replaced by literals later.
    bool borders = true;
    if (Is(area, "outside")) {
        code += "float left_border = -rect.width;" + nl + "float top_border = -rect.height;" + nl;
        code += "float right_border = " + Int(stageW) + " + rect.width;" + nl;
        code += "float bottom_border = " + Int(stageH) + " + rect.height;" + nl;
    } else if (Is(area, "halfway")) {
        code += "float left_border = -rect.width / 2;" + nl + "float top_border = -rect.height / 2;" + nl;
        code += "float right_border = " + Int(stageW) + " + rect.width / 2;" + nl;
        code += "float bottom_border = " + Int(stageH) + " + rect.height / 2;" + nl;
    } else {
        borders = false;
    }
    // Follows OnTick's formula: each axis is a pair of its own, so both can wrap in one frame. The
    // bounce and actions tables are single else chains, where the first crossed side wins.
    static const char* const kJump[] = {
        "if (rect.left < left_border){ position.x = (right_border - left_border) - rect.width + position.x; action_flag = true;}",
        "else if (rect.right > right_border){ position.x = position.x - (right_border - left_border) + rect.width; action_flag = true;}",
        "if (rect.top < top_border){ position.y = (bottom_border - top_border) - rect.height + position.y; action_flag = true;}",
        "else if (rect.bottom > bottom_border){ position.y = position.y - (bottom_border - top_border) + rect.height; action_flag = true;}"};
    static const char* const kBounce[] = {
        "if (rect.left < left_border){ velocity.x = Math.abs (velocity.x); action_flag = true;}",
        "else if (rect.right > right_border){ velocity.x = -Math.abs(velocity.x); action_flag = true;}",
        "else if (rect.top < top_border){ velocity.y = Math.abs (velocity.y); action_flag = true;}",
        "else if (rect.bottom > bottom_border){ velocity.y = -Math.abs (velocity.y); action_flag = true;}"};
    static const char* const kActions[] = {"if (rect.left < left_border) action_flag = true;",
                                           "else if (rect.right > right_border) action_flag = true;",
                                           "else if (rect.top < top_border) action_flag = true;",
                                           "else if (rect.bottom > bottom_border) action_flag = true;"};
    // The loop reads four lines from the chosen table, so each table must keep exactly four. An
    // unknown action adds no test, and action_flag then stays false.
    const char* const* tests = action == "jump" ? kJump : action == "bounce" ? kBounce : action == "actions" ? kActions : nullptr;
    if (tests != nullptr)
        for (int k = 0; k < 4; ++k) code += tests[k] + nl;
    if (!borders) {
        // On a 640 stage "(right_border - left_border)" becomes "(640 - 0)". No border name is
        // part of another, so the order of the four calls does not matter.
        ReplaceAll(code, "left_border", "0");
        ReplaceAll(code, "top_border", "0");
        ReplaceAll(code, "right_border", Int(stageW));
        ReplaceAll(code, "bottom_border", Int(stageH));
    }
    if (mode & kExportFlash8) {
        // In Flash 8 getBounds returns an object with xMin, yMin, xMax and yMax instead of a
        // Rectangle, so edges are renamed and sizes computed.
        ReplaceAll(code, "rect.left", "rect.xMin");
        ReplaceAll(code, "rect.top", "rect.yMin");
        ReplaceAll(code, "rect.right", "rect.xMax");
        ReplaceAll(code, "rect.bottom", "rect.yMax");
        // The parentheses matter: "-rect.width" has to become "-(rect.xMax - rect.xMin)", or the
        // minus sign would apply to xMax alone.
        ReplaceAll(code, "rect.width", "(rect.xMax - rect.xMin)");
        ReplaceAll(code, "rect.height", "(rect.yMax - rect.yMin)");
    }
    // Added after all replacements, so that words such as "rect.left" in the user's own actions
    // stay as written. The single test of action_flag runs them at most once per frame, even when
    // both axes wrapped.
    CActionScript* actions = FeatureActions(boundary);
    if (actions != nullptr && actions->Count() > 0) {
        code += "if (action_flag){" + nl;
        code += ActionItemsCode(actions);
        code += "}" + nl;
    }
    code += nl;
    return code;
}

CFeature* NewDragOrBoundaryFeature(uint32_t flags, int32_t kind) {
    // The kind is a place in the family table, not a type id. Any kind other than drag and drop
    // yields a boundary feature, so callers must pass only these two.
    if (FeatureKindAt(kind).typeId == kTypeFeatureDragDrop) return new CFeatureDragDrop(flags, kind);
    return new CFeatureBoundary(flags, kind);
}
