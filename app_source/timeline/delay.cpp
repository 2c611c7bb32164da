/*
 * Keeps a length of time as a mode text and a number, and converts it at the frame rate the caller
 * gives. CountFrames does the conversion to whole frames for both GetFrames and
 * RecordFrameStateAt, and also says whether the count was usable. RecordFrameStateAt uses that
 * answer to move a timeline position on, or to leave it where it was after an error.
 */
#include "timeline/delay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "object/array.h"
#include "object/property_flags.h"
#include "values/value_units.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {

const CUnitClass kDelayClass = {
    kTypeDelay, "Delay", nullptr, "delay", nullptr, nullptr, 0, 0, kCapObject | kCapDataValue | kCapDuplicable,
    kDefaultDisplayColor, nullptr, nullptr};

}  // namespace

CDelay::CDelay(uint32_t flags) : CObject(flags) {
    AddType(kTypeDelay);
    AddClassName("Delay");
    SetName("Delay", 0);
    // With flags 0 no properties are declared and the three indices stay -1.
    if (flags == 0) return;
    modeIndex_ = DeclareText("mode", "seconds", kPropTyped);
    valueIndex_ = DeclareNumber("value", 1.0, kPropTyped);
    totalIndex_ = DeclareBoolean("total", false, kPropTyped);
}

const CUnitClass& CDelay::Class() const { return kDelayClass; }

CUnit* CDelay::Clone(uint32_t flags) {
    CDelay* copy = new CDelay(flags);
    CopyPropertiesTo(copy, flags);
    // Looked up by name after the copy, because a copy built with flags 0 has had no index set by
    // its constructor.
    copy->modeIndex_ = copy->FindProperty("mode");
    copy->valueIndex_ = copy->FindProperty("value");
    copy->totalIndex_ = copy->FindProperty("total");
    return copy;
}

CDelay* NewDelay() { return new CDelay(1); }

void CDelay::AfterPropertyChange(int32_t index) {
    (void)index;
    modified = 1;
}

const char* CDelay::GetMode() const {
    const char* text = GetTextProperty("mode");
    return text != nullptr ? text : "";
}

void CDelay::SetMode(const char* text) { SetPropertyUnit("mode", NewStringUnit(text), 0, nullptr); }

double CDelay::GetValue() const { return GetNumberProperty("value"); }

void CDelay::SetValue(double value) { SetPropertyUnit("value", NewNumberUnit(value), 0, nullptr); }

bool CDelay::GetTotal() const { return GetBooleanProperty("total"); }

double CDelay::GetSeconds(double frameRate) const {
    const char* mode = GetMode();
    if (std::strcmp(mode, "seconds") == 0) return GetValue();
    if (std::strcmp(mode, "frames") == 0) return GetValue() / frameRate;
    return 0;
}

int32_t CDelay::GetFrames(double frameRate) const {
    bool valid = true;
    return CountFrames(frameRate, valid);
}

int32_t CDelay::CountFrames(double frameRate, bool& valid) const {
    valid = true;
    const char* mode = GetMode();
    double frames;
    // Both modes round down: 1.3 seconds at 12 frames a second is 15.6, so 15 frames.
    if (std::strcmp(mode, "seconds") == 0)
        frames = std::floor(frameRate * GetValue());
    else if (std::strcmp(mode, "frames") == 0)
        frames = std::floor(GetValue());
    else
        return 0;
    // Tested before the cast, since converting a NaN or an out-of-range double to int32_t is
    // undefined.
    if (!std::isfinite(frames) || std::fabs(frames) > kMaxTimelineFrames) {
        std::snprintf(MessageBuffer(), kMessageBufferSize, "A delay of %g frames is longer than a timeline can be", frames);
        ReportError(MessageBuffer());
        valid = false;
        return 0;
    }
    return static_cast<int32_t>(frames);
}

int32_t CDelay::RecordFrameStateAt(CArray* frames, int32_t start, double frameRate, uint32_t exportMode) {
    (void)exportMode;
    bool valid = true;
    int32_t n = CountFrames(frameRate, valid);
    // CountFrames has already reported the error, so the position is returned unchanged.
    if (!valid) return start;
    int32_t end = start + n;
    // A negative delay goes back, but not past the first frame: start 5 with n -8 gives -3, which
    // becomes 0.
    if (end < 0) end = 0;
    if (end >= kMaxTimelineFrames) {
        ReportError("The timeline is too long");
        return start;
    }
    // Without a frame list only the new position is worked out.
    if (frames != nullptr) frames->GetFrame(end);
    return end;
}
