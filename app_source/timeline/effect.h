// Effects (script class "Effect", type ids 600-670): behaviour units among a scene event's items. When
// the event is expanded it walks its items frame by frame and asks each enabled effect to write
// frame-change keys for the elements it links over the frames of the effect's duration. The setting
// effects (depth, order, motion) carry settings the event takes over; the placement effects show,
// hide, place, move, morph and restore; the change effects animate one property and also write SVG
// animation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/object.h"

class CArray;
class CDelay;
class CImage;
class CPlaceUnit;
class CSceneEvent;

constexpr int32_t kTypeEffect = 600;
constexpr int32_t kTypeEffectDepth = 601;
constexpr int32_t kTypeEffectOrder = 602;
constexpr int32_t kTypeEffectMotion = 604;
constexpr int32_t kTypeEffectShow = 610;
constexpr int32_t kTypeEffectHide = 611;
constexpr int32_t kTypeEffectPlace = 613;
constexpr int32_t kTypeEffectMove = 614;
constexpr int32_t kTypeEffectMorph = 615;
constexpr int32_t kTypeEffectSet = 616;
constexpr int32_t kTypeEffectChange = 617;
constexpr int32_t kTypeEffectRandom = 618;
constexpr int32_t kTypeEffectClone = 641;
constexpr int32_t kTypeEffectRestore = 642;
constexpr int32_t kTypeEffectWave = 650;
constexpr int32_t kTypeEffectWarp = 651;

// The identity of one effect class.
struct CEffectKind {
    int32_t typeId;
    const char* className;
    const char* displayName;
    const char* keyword;
    bool hasDuration;
    bool delayFlag;
};
int32_t EffectKindCount();
const CEffectKind& EffectKindAt(int32_t kind);

class CEffect : public CObject {
public:
    CEffect(uint32_t flags, int32_t kind);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    bool HasDuration() const override { return EffectKindAt(kind_).hasDuration; }
    void AfterPropertyChange(int32_t index) override;
    int32_t Kind() const { return kind_; }

    CDelay* GetDuration() const;
    void SetDuration(double value, const char* mode);
    bool IsDurationTotal() const;
    virtual int32_t GetDurationFrames(double frameRate);
    virtual double GetDurationSeconds(double frameRate);
    virtual bool IsChange() const { return false; }

    // The calling protocol of the event's expansion.
    virtual void BeginElement(CSceneEvent* event, CObject* element, CArray* frames, int32_t s, int32_t e,
                              uint32_t exportMode, bool flash);
    virtual void WriteSpan(CSceneEvent* event, CArray* frames, int32_t s, int32_t e, uint32_t exportMode, bool flash);
    virtual void StepElement(CSceneEvent* event, CObject* element, CArray* frames, int32_t s, int32_t e, int32_t c,
                             double k0, double k1, double k2, uint32_t exportMode, bool flash);
    virtual void StepObject3D(CSceneEvent* event, CObject* object, CArray* frames, int32_t s, int32_t e, int32_t c,
                              double k0, double k1, double k2, uint32_t exportMode);
    virtual void FinishSpan(CSceneEvent* event, CArray* frames, int32_t frame);
    virtual void WriteSvgAnimation(CSceneEvent* event, CObject* element, double begin, double end);

protected:
    // A new effect of this one's class (no properties when flags is 0).
    virtual CEffect* MakeSame(uint32_t flags) const;
    int32_t kind_;
};

CEffect* AsEffect(CUnit* unit);
// A new effect of the kind's class.
CEffect* NewEffectOfKind(int32_t kind, uint32_t flags);

// The element's key at frame f plus its frame_delay: its PlaceUnit there, made when missing; null
// outside the timeline.
CPlaceUnit* EffectKeyAt(CArray* frames, CObject* element, int32_t f);
// Gives the containers above the element start keys at frame f, ahead of the element's own key when
// that frame holds one already: a container's start hides its children, so it must come first.
void PlaceParentsAhead(CObject* element, CArray* frames, int32_t f);
// A 2D display element (not a 3D model).
CImage* DisplayableElement(CObject* object);
// Returns the children of the element to their start state.
void RestoreChildrenStartState(CObject* element);
// A number setting that is not finite counts as 0.
double FiniteOrZero(double x);

// The SVG animation texts of an element (translate, scale, rotate, opacity), kept until cleared.
struct CSvgAnimationTexts {
    std::string translate, scale, rotate, opacity;
};
CSvgAnimationTexts& SvgAnimationTextsOf(CObject* element);
const CSvgAnimationTexts* FindSvgAnimationTexts(const CObject* element);
void ClearSvgAnimationTexts();

// Registers the effect classes with the start-up table.
void RegisterEffectClasses();
