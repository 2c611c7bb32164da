// The side records of an element made on first use: the transform tool's state, the rarely used
// parts and the rarely set fields (CImage::EditState, Extra, Rare).
#pragma once

#include <cstdint>
#include <memory>

#include "core/geometry.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "elements/move_reach.h"

class CCollectionUnit;
class CObject;

// The state of the transform tool and the kept geometry, made on first use (few elements are ever
// dragged).
struct CImageEditState {
    // Kept geometry: centerX, centerY, x, y, scaleX, scaleY, sheerX, sheerY, rotation, alpha.
    double saved[10] = {};
    bool geometrySaved = false;
    int32_t dragStartX = 0;
    int32_t dragStartY = 0;
    int32_t dragHandle = 0;
    double dragWidth = 0;    // local bounds at the start of a drag
    double dragHeight = 0;
    double ratioX = 0;       // (width - centerX) / width
    double ratioY = 0;
    double startAngle = 0;   // rotate tool
    double previousAngle = 0;
};

// Rarely used parts of an element, made on first use: clone bookkeeping, the tile grid, collision
// lists, poll objects and the texts of export.
struct CImageExtra {
    CVector spareClones;        // element pointers, the clones released back to this element
    CVector tileOffsetsX;       // doubles
    CVector tileOffsetsY;
    float tileBaseX = 0, tileBaseY = 0, tileWidth = 0, tileHeight = 0;
    CVector touchedElements;    // element pointers
    CVector touchedSegments;    // segment-record pointers
    CCollectionUnit* pollObjects = nullptr;  // held units whose "poll" the tick calls
    CObject* startState = nullptr;           // the copy of the start of a run (held)
    CString texts[4];           // export and text measurement
    int32_t exportValue = 0;
    ~CImageExtra();
};

class CImage;

// The fields of an element that few elements ever set, made on first use; an element without the
// record answers each default. It also holds the two larger side records.
struct CImageRare {
    CObject* redrawTarget = nullptr;      // when set, invalidations are mapped to window coordinates and sent here
    CImage* maskLink = nullptr;           // an element whose canvas is an 8-bit mask in target coordinates
    CImage* cloneSource = nullptr;        // set on clone, blur and tile copies
    CObject* pathController = nullptr;    // the path element that placed this element last
    // The element's own colour tint (red, green, blue multipliers, then offsets), or null.
    const uint8_t* colorTint = nullptr;
    uint64_t subtreeStamp = 0;            // see CImage::SubtreeStamp
    // Bit (i mod 128) set where record i may hold an object or a default made on its first read: a
    // pointer move is offered to the values of those records alone. A unit put into a record sets
    // its bit; while objectRowsDue stands (the table changed as a whole) every bit is set and the
    // next move looks the records through.
    uint64_t objectRows[2] = {~uint64_t{0}, ~uint64_t{0}};
    bool objectRowsDue = true;
    // A pointer move has nothing to do at the element itself: "enable_sprite" is off, read from a
    // shared default (never changed in place) or from no record, and "features" holds no array.
    // Dropped when any record is replaced.
    bool moveKnownQuiet = false;
    std::unique_ptr<CMoveReach, CMoveReachDeleter> moveReach;  // for pointer moves (move_reach.h)
    int32_t cloneCounter = 0;
    int32_t pendingFrame = -1;            // the build frame the element's timeline goes to next; -1 none
    int32_t lastShownFrame = -1;
    int32_t swfDepthDefault = 3;
    int32_t swfDepthOverride = -1;
    int32_t cacheOffsetX = 0, cacheOffsetY = 0;
    int32_t cacheOriginX = 0;             // window position of the cache's top-left corner when it was built
    int32_t cacheOriginY = 0;
    uint8_t exportFlag = 0;
    uint8_t swfExported = 0;
    uint8_t runtimeClone = 0;             // made by the clone script method during a run
    std::unique_ptr<CImageEditState> edit;
    std::unique_ptr<CImageExtra> extra;
};
