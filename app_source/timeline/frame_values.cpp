/*
 * Finds an element's position, scale, sheer, rotation, alpha or tint at a frame by searching the
 * frame list backwards for the place record that last set it. The number getters differ only in
 * the value and absolute flag they hand to ValueAt; the tint getter runs the same kind of search
 * itself. The writer goes the other way and stores the element's accumulated state in a frame's
 * record.
 */
#include "timeline/frame_values.h"

#include "elements/image.h"
#include "object/array.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"

namespace {

// The frame the element reads at: its frame delay added, lowered to the last frame.
int32_t FrameIndex(CImage* element, CArray* frames, int32_t frame) {
    // With a frame_delay of 3 and 12 frames, frame 10 gives 13 and is lowered to 11. An empty list
    // gives at most -1, so the callers' loops do not run.
    int32_t n = static_cast<int32_t>(element->GetNumberProperty("frame_delay")) + frame;
    if (n > frames->Count() - 1) n = frames->Count() - 1;
    return n;
}

double Accumulated(CImage* element, int32_t value) {
    switch (value) {
        case kPlaceX: return element->GetGlobalX();
        case kPlaceY: return element->GetGlobalY();
        case kPlaceScaleX: return element->GetAccumulatedScaleX();
        case kPlaceScaleY: return element->GetAccumulatedScaleY();
        case kPlaceSheerX: return element->GetAccumulatedSheerX();
        case kPlaceSheerY: return element->GetAccumulatedSheerY();
        case kPlaceRotation: return element->GetAccumulatedRotation();
        default: return element->GetAccumulatedAlpha();
    }
}

double ValueAt(CImage* element, CArray* frames, int32_t frame, int32_t value, int32_t absolute) {
    if (element == nullptr) return 0;
    if (frames != nullptr) {
        for (int32_t n = FrameIndex(element, frames, frame); n >= 0; --n) {
            CFrame* at = AsFrame(frames->ItemAt(n));
            CPlaceUnit* record = at != nullptr ? at->FindElementChange(element) : nullptr;
            if (record == nullptr || !record->valueSet[value]) continue;
            // The latest record that sets the value ends the search. If it is not absolute, the
            // answer is the element's accumulated value as it stands now; the record's number is
            // not added, and earlier absolute records are not consulted.
            return record->absolute[absolute] ? record->values[value] : Accumulated(element, value);
        }
    }
    return Accumulated(element, value);
}

}  // namespace

double GetXAtFrame(CImage* e, CArray* f, int32_t n) { return ValueAt(e, f, n, kPlaceX, kAbsX); }
double GetYAtFrame(CImage* e, CArray* f, int32_t n) { return ValueAt(e, f, n, kPlaceY, kAbsY); }
double GetScaleXAtFrame(CImage* e, CArray* f, int32_t n) { return ValueAt(e, f, n, kPlaceScaleX, kAbsScaleX); }
double GetScaleYAtFrame(CImage* e, CArray* f, int32_t n) { return ValueAt(e, f, n, kPlaceScaleY, kAbsScaleY); }
double GetSheerXAtFrame(CImage* e, CArray* f, int32_t n) { return ValueAt(e, f, n, kPlaceSheerX, kAbsSheerX); }
double GetSheerYAtFrame(CImage* e, CArray* f, int32_t n) { return ValueAt(e, f, n, kPlaceSheerY, kAbsSheerY); }
double GetRotationAtFrame(CImage* e, CArray* f, int32_t n) { return ValueAt(e, f, n, kPlaceRotation, kAbsRotation); }
double GetAlphaAtFrame(CImage* e, CArray* f, int32_t n) { return ValueAt(e, f, n, kPlaceAlpha, kAbsAlpha); }

const uint8_t* GetColorTintAtFrame(CImage* element, CArray* frames, int32_t frame) {
    if (element == nullptr || frames == nullptr) return nullptr;
    for (int32_t n = FrameIndex(element, frames, frame); n >= 0; --n) {
        CFrame* at = AsFrame(frames->ItemAt(n));
        CPlaceUnit* record = at != nullptr ? at->FindElementChange(element) : nullptr;
        // The result points into the record, so it is good only while the record lives, and it
        // follows later changes to the tint.
        if (record != nullptr && record->tintSet) return record->tint;
    }
    return nullptr;
}

CPlaceUnit* WriteAccumulatedValuesAtFrame(CImage* element, CArray* frames, int32_t frame) {
    if (element == nullptr || frames == nullptr || frame < 0) return nullptr;
    // The frame number is used as given; unlike the getters, this does not add frame_delay.
    CFrame* at = AsFrame(frames->GetFrame(frame));
    if (at == nullptr) return nullptr;
    CPlaceUnit* record = at->GetElementChange(element);
    StoreInPlaceUnit(element, record, true, true, 1, 0);
    return record;
}
