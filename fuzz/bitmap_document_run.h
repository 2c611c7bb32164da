// What the bitmap document fuzz target does with one input, shared with the test that replays the kept
// corpus: the file is loaded as a Bitmap document, and every Bitmap in it (the document and the
// Bitmaps among its items, nested a few levels) makes its canvas and draws itself once into a small
// canvas, rotated, stretched and tiled included, then renders its own changes.
#pragma once

#include "elements/pending_jobs.h"
#include "object/document_types.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/image/bitmap.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace bitmap_document {

inline void Start() {
    static bool started = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        PushErrorsEnabled(false);
        RegisterFileTypes();
        PopErrorsEnabled();
        return true;
    }();
    (void)started;
}

// Sets a number property, the value held across the call (the canvas geometry keeps no unit).
inline void SetNumber(CObject* o, const char* name, double v) {
    CUnit* value = NewNumberUnit(v);
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}

// The canvas the Bitmaps of one input draw into (held by the caller).
inline CBitmap* NewTarget() {
    auto* b = new CBitmap(1);
    AddReference(b);
    SetNumber(b, "bitmap_width", 48);
    SetNumber(b, "bitmap_height", 32);
    SetNumber(b, "color_depth", 4);
    b->EnsureLoaded(false);
    return b;
}

inline void DrawBitmaps(CObject* object, CBitmap* target, int depth) {
    if (object == nullptr || depth > 4)
        return;
    if (CBitmap* b = AsBitmap(object)) {
        if (b != target && b->EnsureLoaded(false)) {
            b->DrawIntoCanvas(target, nullptr, 0, 0, 0);
            CRect clip{3, 2, 40, 30};
            b->DrawIntoCanvas(target, &clip, 5, -7, kDrawTiled);
            b->DrawStretched(target, &clip);
            b->UpdateView(target, CRect{0, 0, 48, 32}, false, false, true);
            b->Redraw(false);
            b->Render(kRenderNoWindows);
        }
    }
    if (!object->IsArray())
        return;
    CArray* array = static_cast<CArray*>(object);
    for (int32_t i = 0; i < array->Count() && i < 16; ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject())
            DrawBitmaps(static_cast<CObject*>(item), target, depth + 1);
    }
}

// Loads the file (a ".bitmap" document) and draws what it holds.
inline void Run(const char* path) {
    Start();
    PushErrorsEnabled(false);
    CObject* document = LoadObjectFile(path, false);
    if (document != nullptr) {
        CBitmap* target = NewTarget();
        AddReference(document);
        DrawBitmaps(document, target, 0);
        ReleaseReference(document);
        RunPendingJobs();
        ReleaseReference(target);
    }
    PopErrorsEnabled();
}

}  // namespace bitmap_document
