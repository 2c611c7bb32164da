// The frame-change records of the timeline beyond PlayUnit and StopUnit: PlaceUnit (type id 210) sets
// an element's transform, alpha, colour tint and morph and may show, hide or start it; RemoveUnit
// (211) removes an element; LabelUnit (212) names the frame; MaskUnit (215) puts a mask animation in
// front of an element, or takes it away. The records are pooled value units kept in a frame's
// effects list and saved with the frames.
#pragma once

#include <cstdint>

#include "core/text_string.h"
#include "values/frame_keys.h"

class CArray;
class CImage;

constexpr int32_t kTypePlaceUnit = 210;
constexpr int32_t kTypeRemoveUnit = 211;
constexpr int32_t kTypeLabelUnit = 212;
constexpr int32_t kTypeMaskUnit = 215;

// Flag-word bits of the records.
constexpr int32_t kRecordShow = 1;
constexpr int32_t kRecordHide = 2;
constexpr int32_t kRecordStart = 4;
constexpr int32_t kRecordPlaceOnly = 8;
constexpr int32_t kRecordSequence = 0x20;
constexpr int32_t kRecordRestart = 0x40;

// Play-time apply flags.
constexpr int32_t kApplyStartTimelines = 1;
constexpr int32_t kApplySkipSprites = 0x10;

// The values of a PlaceUnit, in stream order.
enum PlaceValue : int32_t {
    kPlaceX, kPlaceY, kPlaceZ, kPlaceRotationX, kPlaceRotationY, kPlaceRotation, kPlaceSheerX, kPlaceSheerY,
    kPlaceValue8, kPlaceScaleX, kPlaceScaleY, kPlaceValue11, kPlaceAlpha,
    kPlaceValueCount
};
// The absolute flags of a PlaceUnit (and of an element), in order.
enum PlaceAbsolute : int32_t {
    kAbsX, kAbsY, kAbsScaleX, kAbsScaleY, kAbsSheerX, kAbsSheerY, kAbsRotation, kAbsAlpha,
    kAbsCount
};

class CPlaceUnit : public CFrameKey {
public:
    uint8_t valueSet[kPlaceValueCount] = {};
    uint8_t tintSet = 0;
    uint8_t morphSet = 0;
    uint8_t firstPlacement = 0;
    uint8_t absolute[kAbsCount] = {};
    uint8_t tint[6] = {1, 1, 1, 0, 0, 0};
    double values[kPlaceValueCount] = {};
    double morphRatio = 0;
    CObject* morphA = nullptr;   // held
    CObject* morphB = nullptr;   // held

    ~CPlaceUnit() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override;
    const char* GetName() const override { return Describe("Place"); }
    // A small page fragment listing the set values and the show, hide and start bits.
    const char* AsText(CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
    int32_t Apply(int32_t mode) override;
    // Binds the element; the first record that binds an element holds its first placement.
    void SetElement(CObject* element) override;

    void SetValue(int32_t value, double v) {
        values[value] = v;
        valueSet[value] = 1;
    }
    void SetX(double v, bool abs = false) { SetValue(kPlaceX, v), absolute[kAbsX] = abs; }
    void SetY(double v, bool abs = false) { SetValue(kPlaceY, v), absolute[kAbsY] = abs; }
    void SetZ(double v) { SetValue(kPlaceZ, v); }
    void SetRotationX(double v) { SetValue(kPlaceRotationX, v); }
    void SetRotationY(double v) { SetValue(kPlaceRotationY, v); }
    void SetRotation(double v, bool abs = false) { SetValue(kPlaceRotation, v), absolute[kAbsRotation] = abs; }
    void SetSheerX(double v, bool abs = false) { SetValue(kPlaceSheerX, v), absolute[kAbsSheerX] = abs; }
    void SetSheerY(double v, bool abs = false) { SetValue(kPlaceSheerY, v), absolute[kAbsSheerY] = abs; }
    void SetScaleX(double v, bool abs = false) { SetValue(kPlaceScaleX, v), absolute[kAbsScaleX] = abs; }
    void SetScaleY(double v, bool abs = false) { SetValue(kPlaceScaleY, v), absolute[kAbsScaleY] = abs; }
    void SetAlpha(double v, bool abs = false) { SetValue(kPlaceAlpha, v), absolute[kAbsAlpha] = abs; }
    void SetColorTransform(const uint8_t record[6]);
    void SetMorph(CObject* shapeA, CObject* shapeB, double ratio);

    // Sets the element's values, absolute flags and tint from the record.
    void ApplyToElement(CImage* element);
    // ApplyToElement on the cached target; with redraw its area is invalidated before and after.
    void ApplyCached(bool redraw);

private:
    void ApplyRedrawn(CImage* element, bool redraw);
};

class CRemoveUnit : public CFrameKey {
public:
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* GetName() const override { return Describe("Remove"); }
    const char* AsText(CScriptContext*) override { return ""; }
    int32_t Apply(int32_t mode) override;
};

class CLabelUnit : public CUnit {
public:
    CString label;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override { label.Empty(); }
    const char* GetName() const override;
    const char* AsText(CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
};

class CMaskUnit : public CFrameKey {
public:
    int32_t kind = 0;              // 1 apply, 2 end of a show, 3 end of a hide
    CString instanceName;          // the mask clip's name in an export; not saved
    ~CMaskUnit() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override;
    const char* GetName() const override { return Describe("Mask"); }
    const char* AsText(CScriptContext*) override { return ""; }
    int32_t Apply(int32_t mode) override;
    CObject* GetAnimation() const { return animation_; }
    // Holds the animation in place of the one held before.
    void SetAnimation(CObject* animation);

private:
    CObject* animation_ = nullptr;
};

// Changes whenever a PlaceUnit keeps another element (or none): a view of the records by element stays
// current while the value it was built at holds.
uint64_t PlaceUnitBindingsVersion();

CPlaceUnit* NewPlaceUnit();
CRemoveUnit* NewRemoveUnit();
CLabelUnit* NewLabelUnit(const char* label = nullptr);
CMaskUnit* NewMaskUnit();

// Copies the values, flags, tint and morph of one PlaceUnit into another.
void CopyFrameRecordValues(const CPlaceUnit& from, CPlaceUnit& to);

// Writes the element's current state into a PlaceUnit: mode 0 its own values; otherwise (not Flash 9)
// the values accumulated through its non-sprite ancestors; for a Flash 9 target (export-mode bits 0x20
// or 0x80) its values as the parent positions it.
void StoreInPlaceUnit(CImage* element, CPlaceUnit* record, bool transform, bool alpha, int32_t mode,
                      uint32_t exportMode);

// Registers the record classes with the start-up table (PlaceUnit, RemoveUnit, LabelUnit, MaskUnit).
void RegisterRecordClasses();
