// Scene events (script class "SceneEvent", type ids 500-533): timeline behaviours that make the
// elements they link do something over a stretch of frames. An event holds effects and delays as its
// items and the timing settings that spread its elements over time (order, element delay, easing);
// building a timeline expands it frame by frame into frame-change records. The frame events (label,
// goto, stop, set property) and the play events write one record or one script at their start frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/array.h"

class CDelay;
class CEffect;
class CFrame;

constexpr int32_t kTypeSceneEvent = 500;
constexpr int32_t kTypeEventShow = 502;
constexpr int32_t kTypeEventPlayElement = 516;
constexpr int32_t kTypeEventStopElement = 517;
constexpr int32_t kTypeEventPlaySound = 518;
constexpr int32_t kTypeEventStopSound = 519;
constexpr int32_t kTypeEventStopMovie = 520;
constexpr int32_t kTypeEventFrameLabel = 530;
constexpr int32_t kTypeEventGotoScene = 531;
constexpr int32_t kTypeEventGotoFrame = 532;
constexpr int32_t kTypeEventSetProperty = 533;

// The identity of one class of the family.
struct CSceneEventKind {
    int32_t typeId;
    const char* className;
    const char* defaultName;
    const char* keyword;
    const char* page;     // properties page, null for the default
    const char* folder;   // event folder
    bool hasWindow;
    bool hasDuration;
};
int32_t SceneEventKindCount();
const CSceneEventKind& SceneEventKindAt(int32_t kind);

// The easing settings an event reads from its element_motion unit.
struct CMotionSettings {
    std::string mode = "normal";
    bool extraSlow = false;
    double overShoot = 50;
    double cycles = 2;
    double bounce = 60;
    double jerk = 5;
};

class CSceneEvent : public CArray {
public:
    // kind: index into the family table.
    CSceneEvent(uint32_t flags, int32_t kind);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    bool HasDuration() const override { return SceneEventKindAt(kind_).hasDuration; }
    bool HasOwnWindow() const override { return SceneEventKindAt(kind_).hasWindow; }
    void AfterPropertyChange(int32_t index) override;
    int32_t Kind() const { return kind_; }
    const char* GetEventFolderName() const { return SceneEventKindAt(kind_).folder; }

    // Linked elements: "link" and then each text of "links", resolved from the event.
    const std::vector<CObject*>& GetLinkedElements();
    CObject* GetLinkElement();
    void CollectLeafChildren();
    // The linked elements, or their leaf children with element_children "children".
    const std::vector<CObject*>& GetElementList();
    const std::vector<CObject*>& Linked() const { return linked_; }
    const std::vector<std::string>& LinkedNames() const { return linkedNames_; }
    bool HasBrokenLink() const { return brokenLink_; }
    // Gives each element of the list its frame_delay by the order; the total element delay in frames.
    int32_t AssignElementDelays(double frameRate);
    // The element indices 0..n-1 in the order in which they start.
    const std::vector<int32_t>& ComputeElementOrder(int32_t n);
    // The easing of one effect span: kind 0 linear, 1 the simple eases, 2 the whole motion mode.
    double GetMotionRatio(double start, double end, double frame, int32_t kind);
    void UpdateBounds();
    const int32_t* Bounds() const { return bounds_; }

    CDelay* GetDuration() const;
    void SetDuration(double value, const char* mode);
    virtual double GetDurationSeconds(double frameRate);
    virtual int32_t GetDurationFrames(double frameRate);

    // The timeline-building operation; the frame where the timeline goes on.
    int32_t RecordFrameStateAt(CArray* frames, int32_t start, double frameRate, uint32_t exportMode);
    // The same walk in seconds, writing the SVG animation texts of the elements; the end time.
    double WriteSvgAnimation(double start, double frameRate);

    // The frame rate of the SVG walk in progress (0 outside it).
    double SvgFrameRate() const { return svgFrameRate_; }
    // The motion settings in use (element_motion as the current pass left it).
    const CMotionSettings& Motion() const { return motion_; }

private:
    int32_t kind_;
    std::vector<CObject*> linked_;       // not held: they live in the document being built
    std::vector<std::string> linkedNames_;
    std::vector<CObject*> leaves_;
    std::vector<int32_t> order_;
    std::vector<int32_t> randomPicks_;   // kept for the life of the event
    bool brokenLink_ = false;
    // While an expansion runs the links are resolved once: the document does not change under it.
    bool linksHeld_ = false;
    // Bumped whenever the linked or leaf list is rebuilt.
    uint64_t listVersion_ = 0;
    // The element list the effects of a pass step through: a copy of the list, so that a step that
    // rebuilds the list does not pull it from under the walk; copied again only when the list changed.
    std::vector<CObject*> stepList_;
    const std::vector<CObject*>* stepSource_ = nullptr;
    uint64_t stepVersion_ = 0;
    int32_t bounds_[4] = {2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    CMotionSettings motion_;
    double svgFrameRate_ = 0;

    // The settings a pass starts from.
    struct Saved {
        std::string children, order, delayMode;
        double delayValue = 0;
        CMotionSettings motion;
    };
    Saved SaveSettings();
    void RestoreSettings(const Saved& saved);
    void ReadMotion();
    void TakeSettingEffect(CObject* effect);
    void CollectLeaves(CObject* object);
    const std::vector<CObject*>& StepList(const std::vector<CObject*>* list);

    int32_t ExpandEffects(CArray* frames, int32_t start, double frameRate, uint32_t exportMode);
    void RestoreAtStart(CArray* frames, int32_t start, uint32_t exportMode);
    bool ExpansionPass(CArray* frames, int32_t s, int32_t f, double frameRate, uint32_t exportMode, int32_t D,
                       int32_t& maxEnd, int32_t& firstStarted);
    int32_t RecordFrameEvent(CArray* frames, int32_t start);
    int32_t RecordPlayEvent(CArray* frames, int32_t start, double frameRate);
};

CSceneEvent* AsSceneEvent(CUnit* unit);

// The script holders ScriptObject (322) and ActionsObject (326): a script unit in their "script"
// property that goes into the frame at which their scene reaches them.
class CScriptObject : public CArray {
public:
    CScriptObject(uint32_t flags, bool actions);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    // Compiles the script for the export mode into the start frame; start + 1.
    int32_t RecordFrameStateAt(CArray* frames, int32_t start, double frameRate, uint32_t exportMode);

private:
    bool actions_;
};

CScriptObject* AsScriptObject(CUnit* unit);

// Quotes a text for a generated script: backslash, double quote, CR and LF are escaped.
void AppendQuotedScriptText(std::string& out, const char* text);

// The frame-delayed frame of the list (made to exist), or null outside the timeline.
CFrame* BehaviourFrameAt(CArray* frames, int32_t index);

// Registers the event classes and the script holders with the start-up table.
void RegisterSceneEventClasses();
