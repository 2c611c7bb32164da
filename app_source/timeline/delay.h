// CDelay (script class "Delay", type id 501): a length of time of the timeline, counted in seconds or
// in frames and converted at a frame rate. Among a scene's items a Delay is itself a pause.
#pragma once

#include <cstdint>

#include "object/object.h"

constexpr int32_t kTypeDelay = 501;
// Timelines longer than this many frames are refused.
constexpr int32_t kMaxTimelineFrames = 1 << 20;

class CArray;

class CDelay : public CObject {
public:
    explicit CDelay(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    bool GetDelayFlag() const override { return true; }
    bool IsDelay() const override { return true; }
    void AfterPropertyChange(int32_t index) override;
    // As a number a delay is its value, in its own unit.
    double AsNumber(CScriptContext*) override { return GetValue(); }

    const char* GetMode() const;
    void SetMode(const char* text);
    double GetValue() const;
    void SetValue(double value);
    bool GetTotal() const;
    // The length in seconds: the value for "seconds", value / rate for "frames", else 0.
    double GetSeconds(double frameRate) const;
    // Whole frames: floor(rate x value) for "seconds", floor(value) for "frames", else 0. A count that
    // is not a number or lies beyond the longest timeline is reported and counts 0.
    int32_t GetFrames(double frameRate) const;
    // Makes frame start + n of the list exist; the frame where the timeline goes on.
    int32_t RecordFrameStateAt(CArray* frames, int32_t start, double frameRate, uint32_t exportMode);

private:
    // GetFrames, saying whether the length could be counted.
    int32_t CountFrames(double frameRate, bool& valid) const;
    int32_t modeIndex_ = -1;
    int32_t valueIndex_ = -1;
    int32_t totalIndex_ = -1;
};

// A new Delay with its properties declared, not yet held.
CDelay* NewDelay();
