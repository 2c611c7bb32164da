/*
 * Turns a scene event, an array of effects, delays and setting effects, into timeline frames or
 * SVG animation. RecordFrameStateAt picks the path by type; for effects, ExpandEffects runs
 * ExpansionPass once per frame, and each pass walks the children anew from the start. linked_ and
 * leaves_ carry the elements between the steps: GetElementList fills them, and
 * AssignElementDelays, UpdateBounds and StepList work from them, so it has to come first. Setting
 * effects overwrite the event's own properties during a walk, which is why the walks are bracketed
 * by SaveSettings and RestoreSettings.
 */
#include "timeline/scene_event.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/random.h"
#include "core/registry.h"
#include "elements/image.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "timeline/behaviour_passes.h"
#include "timeline/delay.h"
#include "timeline/effect.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kTypeModel = 265;
constexpr int32_t kTypePathElement = 244;

// The position in this table is the kind that events store, not the type id: kind 0 is type 500
// and kind 3 is type 506. A row added in the middle would shift the kinds after it.
constexpr CSceneEventKind kEventKinds[] = {
    {500, "SceneEvent", "Scene event", "event", nullptr, "event", false, false},
    {502, "EventShow", "Show", "show", "event_show", "show", true, true},
    {503, "EventHide", "Hide", "hide", "event_hide", "hide", true, true},
    {506, "EventPlace", "Place ", "event_set", "event_place", "event", true, true},
    {507, "EventMove", "Effects", "event_move", "event_move", "move", true, true},
    {508, "EventMove3D", "Move 3D", "model", "event_move_3d", "move3d", true, true},
    {509, "EventMoveTo", "Move to", "event_change", "event_move_to", "event", true, true},
    {510, "EventMorphTo", "Morph to", "event_morph", "event_morph_to", "event", true, true},
    {511, "EventAnimate", "Animate", "event_animate", "event_animate", "event", true, true},
    {516, "EventPlayElement", "Play", "mini_play", nullptr, "event", false, false},
    {517, "EventStopElement", "Stop", "mini_stop", nullptr, "event", false, false},
    {518, "EventPlaySound", "Play", "sound_play", nullptr, "event", false, true},
    {519, "EventStopSound", "Stop", "sound_stop", nullptr, "event", false, false},
    {520, "EventStopMovie", "Scene event", "stop", nullptr, "event", false, false},
    {530, "EventFrameLabel", "Frame", "frame_label", nullptr, "event", false, false},
    {531, "EventGotoScene", "Goto", "scene", nullptr, "event", false, false},
    {532, "EventGotoFrame", "Goto", "scene", nullptr, "event", false, false},
    {533, "EventSetProperty", "Set property", "action_set", nullptr, "event", false, false},
};
constexpr int32_t kEventKindCount = static_cast<int32_t>(sizeof(kEventKinds) / sizeof(kEventKinds[0]));

constexpr uint64_t kEventCaps = kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapEvent;

const CUnitClass& EventClassOf(int32_t kind) {
    static CUnitClass classes[kEventKindCount];
    static bool filled = false;
    if (!filled) {
        filled = true;
        for (int32_t k = 0; k < kEventKindCount; ++k) {
            const CSceneEventKind& e = kEventKinds[k];
            classes[k] = CUnitClass{e.typeId, e.className, nullptr, e.keyword, e.page, nullptr, 0, -1,
                                    kEventCaps, kDefaultDisplayColor, nullptr, nullptr};
        }
    }
    return classes[kind];
}

bool TextIs(const char* text, const char* value) { return text != nullptr && std::strcmp(text, value) == 0; }

CDelay* DelayProperty(const CObject* object, const char* name) {
    int32_t i = object->FindProperty(name);
    CUnit* value = i >= 0 ? object->PropertyValue(i) : nullptr;
    return value != nullptr && value->IsObject() && static_cast<CObject*>(value)->IsDelay()
               ? static_cast<CDelay*>(static_cast<CObject*>(value))
               : nullptr;
}

CObject* ObjectProperty(const CObject* object, const char* name) {
    int32_t i = object->FindProperty(name);
    CUnit* value = i >= 0 ? object->PropertyValue(i) : nullptr;
    return value != nullptr && value->IsObject() ? static_cast<CObject*>(value) : nullptr;
}

CDelay* NewSecondsDelay(double seconds) {
    CDelay* delay = NewDelay();
    delay->SetMode("seconds");
    delay->SetValue(seconds);
    return delay;
}

void SetText(CObject* object, const char* name, const char* text) {
    object->SetPropertyUnit(name, NewStringUnit(text), 0, nullptr);
}

bool IsFlashTarget(uint32_t exportMode) { return (exportMode & (4 | 0x20 | 0x80)) != 0; }

}  // namespace

int32_t SceneEventKindCount() { return kEventKindCount; }
// The kind is not checked: it must lie between 0 and SceneEventKindCount() - 1.
const CSceneEventKind& SceneEventKindAt(int32_t kind) { return kEventKinds[kind]; }

CFrame* BehaviourFrameAt(CArray* frames, int32_t index) {
    if (frames == nullptr || index < 0 || index >= kMaxTimelineFrames) return nullptr;
    return AsFrame(frames->GetFrame(index));
}

// Adds the text escaped for a double-quoted literal but without the quotes themselves; null adds
// nothing. Other control characters, such as a tab, pass through as they are.
void AppendQuotedScriptText(std::string& out, const char* text) {
    for (const char* p = text != nullptr ? text : ""; *p != 0; ++p) {
        switch (*p) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += *p;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and identity

CSceneEvent::CSceneEvent(uint32_t flags, int32_t kind) : CArray(flags != 0, 16), kind_(kind) {
    const CSceneEventKind& k = kEventKinds[kind];
    AddType(kTypeSceneEvent);
    AddClassName("SceneEvent");
    if (k.typeId != kTypeSceneEvent) {
        AddType(k.typeId);
        AddClassName(k.className);
    }
    SetName(k.defaultName, 0);
    delayFlag = k.typeId != kTypeEventPlaySound;
    // Clone passes 0 here when the copy is not to be fresh: the properties then come from
    // CopyPropertiesTo, not from these defaults.
    if (flags == 0) return;
    DeclareText("link", "", kPropTyped);
    CUnit* links = CreateObjectByName("Array", nullptr);
    CUnit* store = CreateObjectByName("Array", nullptr);
    if (links != nullptr) DeclareNewUnit("links", links, kPropTyped | kPropUndoClones);
    if (store != nullptr) DeclareNewUnit("store", store, 0);
    DeclareNewUnit("duration", NewSecondsDelay(1.0), kPropTyped | kPropBackLink);
    DeclareText("element_order", "no order", kPropTyped);
    // Has no effect while the order is "no order", where the step is 0. With another order, 0.2
    // seconds at 20 frames per second put 4 frames between elements.
    DeclareNewUnit("element_delay", NewSecondsDelay(0.2), kPropTyped | kPropBackLink);
    DeclareText("element_children", "parents", kPropTyped);
    DeclareNewUnit("element_motion", NewEffectOfKind(3, 1), kPropTyped | kPropBackLink);
    DeclareBoolean("loop", false, kPropTyped);
    DeclareBoolean("restore", false, kPropTyped);
    DeclareBoolean("accumulate", false, kPropTyped);
    DeclareBoolean("advanced", GetRegistryNumber("Options", nullptr, "advanced_mode", 0) != 0, kPropTyped);
    switch (k.typeId) {
        case kTypeEventFrameLabel: DeclareText("label", "", kPropTyped); break;
        case kTypeEventGotoFrame: DeclareText("frame", "", kPropTyped); break;
        case kTypeEventGotoScene: DeclareText("scene", "", kPropTyped); break;
        case kTypeEventSetProperty:
            DeclareText("property", "", kPropTyped);
            DeclareText("value", "", kPropTyped);
            break;
        case kTypeEventPlaySound: DeclareBoolean("wait", false, kPropTyped); break;
        default: break;
    }
    // Property changes set modified, so a new event is put back to unchanged once its defaults are
    // declared.
    modified = 0;
}

const CUnitClass& CSceneEvent::Class() const { return EventClassOf(kind_); }

CUnit* CSceneEvent::Clone(uint32_t flags) {
    CSceneEvent* copy = new CSceneEvent(flags & kCloneFresh, kind_);
    CopyPropertiesTo(copy, flags);
    // A copy of a set-property event carries its properties only.
    if (kEventKinds[kind_].typeId != kTypeEventSetProperty) CopyItemsTo(copy, flags);
    return copy;
}

void CSceneEvent::AfterPropertyChange(int32_t index) {
    (void)index;
    modified = 1;
}

CSceneEvent* AsSceneEvent(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !unit->IsEvent() || !unit->IsArray()) return nullptr;
    return dynamic_cast<CSceneEvent*>(unit);
}

CDelay* CSceneEvent::GetDuration() const { return DelayProperty(this, "duration"); }

void CSceneEvent::SetDuration(double value, const char* mode) {
    if (CDelay* delay = GetDuration()) {
        delay->SetValue(value);
        delay->SetMode(mode);
    }
}

// A sound event lasts as long as its linked sound, whatever its own duration says, and 0 without a
// sound. Other kinds use the duration property.
double CSceneEvent::GetDurationSeconds(double frameRate) {
    if (kEventKinds[kind_].typeId == kTypeEventPlaySound) {
        CObject* sound = GetLinkElement();
        return sound != nullptr && sound->IsSound() ? FiniteOrZero(sound->GetNumberProperty("seconds")) : 0;
    }
    CDelay* delay = GetDuration();
    return delay != nullptr ? delay->GetSeconds(frameRate) : 0;
}

int32_t CSceneEvent::GetDurationFrames(double frameRate) {
    if (kEventKinds[kind_].typeId == kTypeEventPlaySound) {
        double frames = GetDurationSeconds(frameRate) * frameRate;
        // Converting a non-finite or far too large number to an integer is undefined, so those
        // count as 0. What remains is cut, not rounded: 1.99 seconds at 12 per second are 23.88
        // and give 23.
        if (!std::isfinite(frames) || std::fabs(frames) >= kMaxTimelineFrames) return 0;
        return static_cast<int32_t>(frames);
    }
    CDelay* delay = GetDuration();
    return delay != nullptr ? delay->GetFrames(frameRate) : 0;
}

// ---------------------------------------------------------------------------------------------
// Linked elements

const std::vector<CObject*>& CSceneEvent::GetLinkedElements() {
    // The lists stay as they are while linksHeld_ is set. Otherwise linked_ is rebuilt from the
    // "link" path followed by the "links" entries, keeping their order and duplicates.
    // linkedNames_ runs parallel to it, so a path that finds nothing enters neither list and only
    // sets brokenLink_. The raised listVersion_ tells StepList that its copy is out of date.
    if (linksHeld_) return linked_;
    ++listVersion_;
    linked_.clear();
    linkedNames_.clear();
    auto resolve = [&](const char* path) {
        if (path == nullptr || path[0] == 0) return;
        CObject* found = FindByPath(path);
        if (found == nullptr) {
            brokenLink_ = true;
            return;
        }
        linked_.push_back(found);
        linkedNames_.emplace_back(path);
    };
    resolve(GetTextProperty("link"));
    CObject* links = ObjectProperty(this, "links");
    if (links != nullptr && links->IsArray()) {
        CArray* list = static_cast<CArray*>(links);
        for (int32_t i = 0; i < list->Count(); ++i) {
            CUnit* item = list->ItemAt(i);
            if (item != nullptr) resolve(item->AsText(nullptr));
        }
    }
    return linked_;
}

CObject* CSceneEvent::GetLinkElement() {
    const char* path = GetTextProperty("link");
    if (path == nullptr || path[0] == 0) return nullptr;
    CObject* found = FindByPath(path);
    if (found == nullptr) brokenLink_ = true;
    return found;
}

// Opens plain containers down to their contents and collects what is not opened. A sprite, paint,
// path element, model, empty array or non-image is taken whole: a group of two pictures and a
// sprite gives three leaves, even when the sprite has children.
void CSceneEvent::CollectLeaves(CObject* object) {
    CImage* image = AsImage(object);
    const bool flatContainer = image != nullptr && !object->IsSprite() && !object->IsA(kTypePaint) &&
                               !object->IsA(kTypePathElement) && !object->IsA(kTypeModel) && object->IsArray() &&
                               static_cast<CArray*>(object)->Count() > 0;
    if (!flatContainer) {
        leaves_.push_back(object);
        return;
    }
    CArray* array = static_cast<CArray*>(object);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject()) CollectLeaves(static_cast<CObject*>(item));
    }
}

void CSceneEvent::CollectLeafChildren() {
    ++listVersion_;
    leaves_.clear();
    for (CObject* element : linked_) CollectLeaves(element);
}

const std::vector<CObject*>& CSceneEvent::GetElementList() {
    // Held leaves are reused, but empty ones are collected again. Both lists are brought up to
    // date whichever is returned, because AssignElementDelays chooses between them for itself.
    const bool held = linksHeld_ && !leaves_.empty();
    GetLinkedElements();
    if (!held) CollectLeafChildren();
    return TextIs(GetTextProperty("element_children"), "children") ? leaves_ : linked_;
}

void CSceneEvent::UpdateBounds() {
    // Starts inside out, so the first rectangle replaces the limits: spans 10 to 50 and 30 to 90
    // join to 10 to 90. If no linked image has an area, left stays greater than right.
    bounds_[0] = bounds_[1] = 2147483647;
    bounds_[2] = bounds_[3] = -2147483647 - 1;
    for (CObject* element : linked_) {
        CImage* image = AsImage(element);
        if (image == nullptr) continue;
        CRect r = image->GetWindowBounds(2);
        if (r.right <= r.left || r.bottom <= r.top) continue;
        bounds_[0] = std::min(bounds_[0], r.left);
        bounds_[1] = std::min(bounds_[1], r.top);
        bounds_[2] = std::max(bounds_[2], r.right);
        bounds_[3] = std::max(bounds_[3], r.bottom);
    }
}

// ---------------------------------------------------------------------------------------------
// Orders, delays and easing

const std::vector<int32_t>& CSceneEvent::ComputeElementOrder(int32_t n) {
    // Entry i of the result is the index of the element that starts at rank i. For five elements,
    // inner to outer gives 2 1 3 0 4 and outer to inner 0 4 1 3 2; with an odd count the middle
    // one goes alone. Unknown modes keep the list order.
    order_.clear();
    if (n <= 0) return order_;
    const char* mode = GetTextProperty("element_order");
    if (TextIs(mode, "right to left")) {
        for (int32_t i = n - 1; i >= 0; --i) order_.push_back(i);
    } else if (TextIs(mode, "inner to outer")) {
        if (n % 2 == 1) order_.push_back(n / 2);
        for (int32_t i = n / 2 - 1; i >= 0; --i) order_.push_back(i), order_.push_back(n - 1 - i);
    } else if (TextIs(mode, "outer to inner")) {
        for (int32_t i = 0; i < n / 2; ++i) order_.push_back(i), order_.push_back(n - 1 - i);
        if (n % 2 == 1) order_.push_back(n / 2);
    } else if (TextIs(mode, "random")) {
        for (int32_t i = 0; i < n; ++i) order_.push_back(i);
        // Each step moves a picked entry to the end. The picks are remembered in randomPicks_, as
        // the order is computed again in each pass and must come out the same. With three
        // elements, picks 0, 2, 1 turn 0 1 2 into 1 2 0, again 1 2 0, then 1 0 2.
        for (int32_t step = 0; step < n; ++step) {
            if (step >= static_cast<int32_t>(randomPicks_.size())) randomPicks_.push_back(RandomInt(0, n - 1));
            // A pick remembered while the list was longer is taken modulo the count.
            int32_t pick = randomPicks_[step] % n;
            if (pick < 0) pick += n;
            int32_t entry = order_[pick];
            order_.erase(order_.begin() + pick);
            order_.push_back(entry);
        }
    } else {
        for (int32_t i = 0; i < n; ++i) order_.push_back(i);
    }
    return order_;
}

// Gives each array element a start delay of its rank times the step and returns the delay of the
// last rank. Four elements with a step of 4 frames get 0, 4, 8 and 12, and the result is 12. Other
// elements take up a rank but get no delay. The lists are read without being refreshed.
int32_t CSceneEvent::AssignElementDelays(double frameRate) {
    const std::vector<CObject*>& list =
        TextIs(GetTextProperty("element_children"), "parents") ? linked_ : leaves_;
    const int32_t count = static_cast<int32_t>(list.size());
    CDelay* delay = DelayProperty(this, "element_delay");
    const int32_t step = TextIs(GetTextProperty("element_order"), "no order") || delay == nullptr
                             ? 0
                             : delay->GetFrames(frameRate);
    const std::vector<int32_t>& order = ComputeElementOrder(count);
    for (int32_t i = 0; i < count; ++i) {
        CObject* element = list[order[i]];
        if (element->IsArray()) static_cast<CArray*>(element)->SetFrameDelay(static_cast<double>(i) * step);
    }
    // Without elements there is no delay: never minus one step.
    return count > 0 ? (count - 1) * step : 0;
}

void CSceneEvent::ReadMotion() {
    CObject* unit = ObjectProperty(this, "element_motion");
    // Reset first, so that without a motion object no settings of an earlier effect linger.
    motion_ = CMotionSettings();
    if (unit == nullptr) return;
    const char* mode = unit->GetTextProperty("mode");
    motion_.mode = mode != nullptr ? mode : "";
    motion_.extraSlow = unit->GetBooleanProperty("extra_slow");
    motion_.overShoot = FiniteOrZero(unit->GetNumberProperty("over_shoot"));
    motion_.cycles = FiniteOrZero(unit->GetNumberProperty("cycles"));
    motion_.bounce = FiniteOrZero(unit->GetNumberProperty("bounce"));
    motion_.jerk = FiniteOrZero(unit->GetNumberProperty("jerk"));
}

namespace {

// Maps r to a bouncing height. Each hop has width h, the next h * b - 0.01, and the path starts in
// the middle of the first hop, hence the -0.5. At r of 0 that is t = 0.5 and the height 0; between
// two hops the height nears 1, and later dips are shallower. At r of 1 no hop matches and r itself
// is returned.
double Bounce(double r, double b) {
    double total = -0.5, h = 1;
    // Taking off 0.01 brings the widths down to zero even for b of 1; for b of 0.5 the hops are 1,
    // 0.49, 0.235 and so on, six in all. The cap of 100 ends the loop for larger b. The second
    // loop must step alike.
    for (int32_t i = 0; i < 100 && h > 0; ++i) total += h, h = h * b - 0.01;
    const double x = r * total;
    double s = -0.5;
    h = 1;
    for (int32_t i = 0; i < 100 && h > 0; ++i) {
        if (s < x && x < s + h) {
            const double t = (x - s) / h;
            return 1 - h * 4 * (t - t * t);
        }
        s += h;
        h = h * b - 0.01;
    }
    return r;
}

}  // namespace

// Tells how far an effect is at a frame. Kind 0 is linear; kind 1 applies easing but stays between
// 0 and 1 for frames in the span, replacing elastic and bounce by the linear value; kind 2 applies
// the full curve, which may go beyond the ends.
double CSceneEvent::GetMotionRatio(double start, double end, double frame, int32_t kind) {
    double span = end - start;
    // In a loop the last frame stops one step before 1, because the next round's first frame
    // follows it: from 0 to 9, frame 9 gives 0.9.
    if (GetBooleanProperty("loop")) span += 1;
    // An effect without length is at its end at once; this also avoids dividing by zero.
    if (span == 0) return 1;
    double r = (frame - start) / span;
    if (kind == 0) return r;
    ReadMotion();
    const std::string& mode = motion_.mode;
    const bool extra = motion_.extraSlow;
    if (mode == "slow start") {
        r = r * r;
        // Extra applies the curve a second time: 0.5 becomes 0.25, then 0.0625.
        if (extra) r = r * r;
        return r;
    }
    if (mode == "slow finish") {
        r = 2 * r - r * r;
        if (extra) r = 2 * r - r * r;
        return r;
    }
    if (mode == "slow start and finish") {
        r = 0.5 - std::cos(r * 3.14159265359) / 2;
        if (extra) r = 0.5 - std::cos(r * 3.14159265359) / 2;
        return r;
    }
    if (mode == "over shoot" || mode == "under shoot") {
        const bool under = mode == "under shoot";
        // Under shoot is over shoot run backwards: r is mirrored here and the result mirrored
        // back, so the swing falls at the beginning.
        if (under) r = 1 - r;
        if (kind == 1) {
            r = 2 * r - r * r;
        } else {
            // A parabola scaled to peak at 1 + o and come back to 1 at the end. For an over_shoot
            // of 25, o is 0.25, a is 0.8 and k about 1.447: the peak of 1.25 comes near r = 0.69,
            // and at r = 1 the value is 0.8 / 0.8 = 1.
            const double o = std::max(motion_.overShoot / 100, 0.0);
            const double a = 1 / (o + 1);
            const double k = (std::sqrt(4 - 4 * a) + 2) / 2;
            const double b = r * k;
            r = (2 * b - b * b) / a;
        }
        if (under) r = 1 - r;
        return r;
    }
    if (mode == "jerk") {
        const double j = motion_.jerk / 100;
        // Drawn anew for each call, so kinds 1 and 2 of the same frame can differ.
        r += RandomReal(-j, j);
        return std::clamp(r, 0.0, 1.0);
    }
    if (kind == 1) return r;
    if (mode == "elastic") {
        const double cycles = motion_.cycles;
        if (cycles <= 0) return r;
        const double c = (1 - r) * (1 - r) * (motion_.overShoot / 100);
        // The first quarter swing fills r up to e, the remaining swings the rest. With one cycle e
        // is 0.4; both branches give c + 1 there, and c fades to 0 at r = 1, so the end value is
        // 1.
        const double e = 2 / (4 * cycles + 1);
        if (r < e) return std::sin(r * 0.25 / e * 6.28318530718) * (c + 1);
        return std::cos((cycles - 0.25) * (r - e) / (1 - e) * 6.28318530718) * c + 1;
    }
    if (mode == "bounce") return Bounce(r, motion_.bounce / 100);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Settings of a pass

CSceneEvent::Saved CSceneEvent::SaveSettings() {
    Saved saved;
    const char* children = GetTextProperty("element_children");
    const char* order = GetTextProperty("element_order");
    saved.children = children != nullptr ? children : "";
    saved.order = order != nullptr ? order : "";
    if (CDelay* delay = DelayProperty(this, "element_delay")) {
        saved.delayMode = delay->GetMode();
        saved.delayValue = delay->GetValue();
    }
    ReadMotion();
    saved.motion = motion_;
    return saved;
}

// Only values that differ are written, so a walk without setting effects leaves the properties
// untouched. The motion object is read again before comparing, since motion_ may no longer match
// it.
void CSceneEvent::RestoreSettings(const Saved& saved) {
    const char* children = GetTextProperty("element_children");
    if (!TextIs(children, saved.children.c_str())) SetText(this, "element_children", saved.children.c_str());
    const char* order = GetTextProperty("element_order");
    if (!TextIs(order, saved.order.c_str())) SetText(this, "element_order", saved.order.c_str());
    if (CDelay* delay = DelayProperty(this, "element_delay")) {
        if (!TextIs(delay->GetMode(), saved.delayMode.c_str())) delay->SetMode(saved.delayMode.c_str());
        if (delay->GetValue() != saved.delayValue) delay->SetValue(saved.delayValue);
    }
    CObject* unit = ObjectProperty(this, "element_motion");
    if (unit != nullptr) {
        ReadMotion();
        const CMotionSettings& m = saved.motion;
        if (motion_.mode != m.mode) SetText(unit, "mode", m.mode.c_str());
        if (motion_.extraSlow != m.extraSlow) unit->SetPropertyUnit("extra_slow", NewBooleanUnit(m.extraSlow), 0, nullptr);
        const std::pair<const char*, double> numbers[] = {
            {"over_shoot", m.overShoot}, {"cycles", m.cycles}, {"bounce", m.bounce}, {"jerk", m.jerk}};
        for (const auto& n : numbers)
            if (unit->GetNumberProperty(n.first) != n.second)
                unit->SetPropertyUnit(n.first, NewNumberUnit(n.second), 0, nullptr);
    }
    motion_ = saved.motion;
}

// An EffectDepth, EffectOrder or EffectMotion met by a pass.
void CSceneEvent::TakeSettingEffect(CObject* effect) {
    // Writes the effect's values into the event itself, so they hold for the children that follow
    // in this walk, until RestoreSettings.
    switch (effect->GetTypeId()) {
        case kTypeEffectDepth:
            effect->CopyPropertiesTo(this, kCloneIdentity | kCloneProperties | kCloneItems);
            GetElementList();
            break;
        case kTypeEffectOrder: {
            const char* order = effect->GetTextProperty("element_order");
            SetText(this, "element_order", order != nullptr ? order : "");
            CDelay* from = DelayProperty(effect, "element_delay");
            CDelay* to = DelayProperty(this, "element_delay");
            if (from != nullptr && to != nullptr) {
                to->SetMode(from->GetMode());
                to->SetValue(from->GetValue());
            }
            break;
        }
        case kTypeEffectMotion:
            if (CObject* unit = ObjectProperty(this, "element_motion"))
                effect->CopyPropertiesTo(unit, kCloneProperties);
            ReadMotion();
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The expansion

int32_t CSceneEvent::RecordFrameStateAt(CArray* frames, int32_t start, double frameRate, uint32_t exportMode) {
    if (frames == nullptr) return start;
    const int32_t typeId = kEventKinds[kind_].typeId;
    // The dispatch leans on the order of the type ids. Stop movie lies apart from the label group
    // and is named on its own; what these two tests do not catch is expanded as effects.
    if (typeId >= kTypeEventFrameLabel || typeId == kTypeEventStopMovie) return RecordFrameEvent(frames, start);
    if (typeId >= kTypeEventPlayElement && typeId <= kTypeEventStopSound)
        return RecordPlayEvent(frames, start, frameRate);
    return ExpandEffects(frames, start, frameRate, exportMode);
}

// Puts linked images that have a key at frame s back to their start state and writes that state
// into the key and the children's records. Elements without such a key are left alone.
void CSceneEvent::RestoreAtStart(CArray* frames, int32_t s, uint32_t exportMode) {
    const bool flash = IsFlashTarget(exportMode);
    for (CObject* element : linked_) {
        CImage* image = AsImage(element);
        if (image == nullptr) continue;
        CPlaceUnit* key = EffectKeyAt(frames, element, s);
        if (key == nullptr) continue;
        key->AddFlags(kRecordStart);
        element->RestoreStartState(true);
        StoreInPlaceUnit(image, key, true, true, flash ? 1 : 0, exportMode);
        BehaviourPasses().recordChildrenFrameState(element, frames, s, key->flags, flash ? 1 : 0, true, true,
                                                    exportMode);
    }
}

int32_t CSceneEvent::ExpandEffects(CArray* frames, int32_t s, double frameRate, uint32_t exportMode) {
    const CFrameRecordsHint hint(static_cast<int32_t>(GetElementList().size()));
    // Set only after the lists are filled: from here on the paths are not resolved again, so the
    // passes work on the same linked elements.
    linksHeld_ = true;
    const int32_t D = AssignElementDelays(frameRate);
    int32_t maxEnd = s;
    int32_t firstStarted = -1;
    const Saved saved = SaveSettings();
    if (GetBooleanProperty("restore")) RestoreAtStart(frames, s, exportMode);
    UpdateBounds();
    int32_t f = s;
    while (f < kMaxTimelineFrames) {
        // The previous pass may have left a setting effect's values in the event, and the walk
        // starts over from the first child.
        RestoreSettings(saved);
        const bool more = ExpansionPass(frames, s, f, frameRate, exportMode, D, maxEnd, firstStarted);
        ++f;
        if (!more) break;
    }
    for (int32_t i = 0; i < Count(); ++i) {
        CEffect* effect = AsEffect(ItemAt(i));
        if (effect != nullptr && effect->enabled) effect->FinishSpan(this, frames, f);
    }
    RestoreSettings(saved);
    linksHeld_ = false;
    // With the delay flag the last element's delay is added: effects ending at frame 20 and a D of
    // 12 give 32. Without it the start is returned, so this event takes up no time for the caller.
    return GetDelayFlag() ? maxEnd + D : s;
}

const std::vector<CObject*>& CSceneEvent::StepList(const std::vector<CObject*>* list) {
    // Effects run while this list is walked, so the walk uses a copy that a refresh of the source
    // cannot disturb. It is made again only when the source, the list version or the length has
    // changed.
    if (list != stepSource_ || listVersion_ != stepVersion_ || stepList_.size() != list->size()) {
        stepList_ = *list;
        stepSource_ = list;
        stepVersion_ = listVersion_;
    }
    return stepList_;
}

// One pass over the children at frame f; whether an effect still reaches f.
bool CSceneEvent::ExpansionPass(CArray* frames, int32_t s, int32_t f, double frameRate, uint32_t exportMode,
                                int32_t D, int32_t& maxEnd, int32_t& firstStarted) {
    const bool flash = IsFlashTarget(exportMode);
    const bool accumulate = GetBooleanProperty("accumulate");
    bool more = false;
    int32_t pos = s;
    const std::vector<CObject*>* list = &GetElementList();
    AssignElementDelays(frameRate);
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        if (item == nullptr || !item->IsObject() || !static_cast<CObject*>(item)->enabled) continue;
        CObject* child = static_cast<CObject*>(item);
        if (child->IsDelay()) {
            pos += static_cast<CDelay*>(child)->GetFrames(frameRate);
            BehaviourFrameAt(frames, pos);
            maxEnd = std::max(maxEnd, pos);
            continue;
        }
        const int32_t typeId = child->GetTypeId();
        if (typeId == kTypeEffectDepth || typeId == kTypeEffectOrder || typeId == kTypeEffectMotion) {
            TakeSettingEffect(child);
            // Depth and order change which elements take part or how they are delayed; motion only
            // changes the curve.
            if (typeId != kTypeEffectMotion) {
                list = &GetElementList();
                AssignElementDelays(frameRate);
            }
            continue;
        }
        if (!child->IsEffect()) continue;
        CEffect* effect = AsEffect(child);
        const int32_t n = effect != nullptr ? effect->GetDurationFrames(frameRate) : 0;
        const int32_t end = pos + n;
        maxEnd = std::max(maxEnd, end);
        if (effect != nullptr && f == pos) effect->WriteSpan(this, frames, pos, end, exportMode, flash);
        // The end frame belongs to the span: 10 frames from position 0 are stepped at frames 0 to
        // 10. An effect that starts later also counts as more, which carries the passes across a
        // delay.
        if (f <= end) {
            more = true;
            if (effect != nullptr && f >= pos) {
                // Computed once per frame and effect, so a random jerk moves the whole list alike.
                const double k0 = GetMotionRatio(pos, end, f, 0);
                const double k1 = GetMotionRatio(pos, end, f, 1);
                const double k2 = GetMotionRatio(pos, end, f, 2);
                for (CObject* q : StepList(list)) {
                    if (q->IsA(kTypeModel)) {
                        effect->StepObject3D(this, q, frames, pos, end, f, k0, k1, k2, exportMode);
                        continue;
                    }
                    if (DisplayableElement(q) == nullptr) continue;
                    if (f == pos) {
                        if (firstStarted < 0) firstStarted = i;
                        effect->BeginElement(this, q, frames, pos, end, exportMode, flash);
                    } else if (accumulate && i != firstStarted) {
                        effect->BeginElement(this, q, frames, pos, end, exportMode, flash);
                    }
                    effect->StepElement(this, q, frames, pos, end, f, k0, k1, k2, exportMode, flash);
                }
            }
        }
        // Without the delay flag pos stays, and the next child runs in parallel. With it the next
        // child waits for the last delayed element too: 20 frames and a D of 12 move it on by 32.
        if (child->GetDelayFlag()) pos += n + D;
    }
    return more;
}

// Walks the children like ExpansionPass, but once and in seconds, handing each effect its whole
// span instead of stepping frames. Kinds from play element on write nothing and return t0.
double CSceneEvent::WriteSvgAnimation(double t0, double frameRate) {
    const int32_t typeId = kEventKinds[kind_].typeId;
    if (typeId >= kTypeEventPlayElement) return t0;
    const Saved saved = SaveSettings();
    svgFrameRate_ = frameRate;
    const std::vector<CObject*>* list = &GetElementList();
    // AssignElementDelays counts in frames: 12 at 24 frames per second are 0.5 seconds. A rate of
    // 0 gives no delay.
    const double D = frameRate > 0 ? AssignElementDelays(frameRate) / frameRate : 0;
    double t = t0, maxEnd = t0;
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        if (item == nullptr || !item->IsObject() || !static_cast<CObject*>(item)->enabled) continue;
        CObject* child = static_cast<CObject*>(item);
        if (child->IsDelay()) {
            t += static_cast<CDelay*>(child)->GetSeconds(frameRate);
            maxEnd = std::max(maxEnd, t);
            continue;
        }
        const int32_t id = child->GetTypeId();
        if (id == kTypeEffectDepth || id == kTypeEffectOrder || id == kTypeEffectMotion) {
            TakeSettingEffect(child);
            if (id != kTypeEffectMotion) {
                list = &GetElementList();
                AssignElementDelays(frameRate);
            }
            continue;
        }
        CEffect* effect = AsEffect(child);
        if (effect == nullptr) continue;
        const double d = effect->GetDurationSeconds(frameRate);
        const double end = t + d;
        maxEnd = std::max(maxEnd, end);
        // A copy, because linksHeld_ is not set here and a list refresh during the writing would
        // change the vector being walked.
        const std::vector<CObject*> elements = *list;
        for (CObject* q : elements) {
            if (DisplayableElement(q) == nullptr) continue;
            // Each element starts later by its frame delay, as its keys do.
            const double shift =
                frameRate > 0 && q->IsArray() ? static_cast<CArray*>(q)->GetFrameDelay() / frameRate : 0;
            effect->WriteSvgAnimation(this, q, t + shift, end + shift);
        }
        if (child->GetDelayFlag()) t += d + D;
    }
    svgFrameRate_ = 0;
    RestoreSettings(saved);
    return GetDelayFlag() ? maxEnd + D : t0;
}
