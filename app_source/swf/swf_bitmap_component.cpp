#include "swf/swf_bitmap_component.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/internet.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "platform/files.h"
#include "raster/image/bitmap.h"
#include "swf/swf_action.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "timeline/component_paths.h"
#include "timeline/movie.h"
#include "values/value_units.h"

namespace {

void SetSize(CObject* movie, const char* name, int32_t value) {
    CUnit* unit = NewNumberUnit(value);
    AddReference(unit);
    movie->SetProperty(name, unit, 0, nullptr);
    ReleaseReference(unit);
}

// What makes two pictures one: the file both show, else the element itself; and the size and fill.
std::string PictureKey(CBitmap* bitmap, int32_t width, int32_t height, bool repeat, bool fit) {
    const char* file = bitmap->HasLoadFile() ? bitmap->GetLoadFileName() : nullptr;
    char shape[64];
    std::snprintf(shape, sizeof shape, "|%d|%d|%d|%d", width, height, repeat ? 1 : 0, fit ? 1 : 0);
    if (file != nullptr && file[0] != 0) return std::string("file:") + file + shape;
    std::snprintf(shape + std::strlen(shape), sizeof shape - std::strlen(shape), "|%p", static_cast<void*>(bitmap));
    return std::string("element") + shape;
}

}  // namespace

bool ExportBitmapComponentSwf(CSwfExport& ex, CBitmap* bitmap, std::string& relative, int32_t width, int32_t height,
                              bool repeat, bool fit) {
    // A movie written on its own is built in an export of its own: its bitmaps still go to the main
    // export's component folder and queue.
    CSwfExport* main = &ex;
    while (main->source != nullptr) main = main->source;
    CProject* copy = AsProject(main->project);
    if (copy == nullptr || bitmap == nullptr) return false;
    if (width == 0) width = bitmap->CanvasWidth();
    if (height == 0) height = bitmap->CanvasHeight();
    std::string full;
    GetComponentPaths(bitmap, copy, full, relative, "swf");
    // One file per picture: elements showing the same file at the same size share it; another picture
    // whose export file name gives the same file gets a numbered one instead of overwriting it.
    const std::string key = PictureKey(bitmap, width, height, repeat, fit);
    const std::string firstFull = full, firstRelative = relative;
    bool shared = false;
    for (int32_t n = 2; !main->ClaimComponentFile(full, key, shared); ++n) {
        full = firstFull;
        relative = firstRelative;
        NumberComponentPaths(full, relative, n);
    }
    if (shared) return true;
    if (!copy->GetBooleanProperty("component_replace") && FileExists(full.c_str())) return true;
    auto* document = dynamic_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    if (document == nullptr) return false;
    AddReference(document);
    SetSize(document, "bitmap_width", width);
    SetSize(document, "bitmap_height", height);
    document->SetExportFileName(full.c_str(), 0);
    // The file's own movie continues the character ids; the settings are still the export copy's.
    auto own = std::make_unique<CSwfExport>(false);
    own->project = copy;
    int32_t shapeId = -1, depth = -1;
    bool made = ExportSwfBitmapShape(*own, bitmap, width, height, repeat, IsSmoothRender(*main, bitmap), fit, 0, 0,
                                     &shapeId, &depth);
    if (made) {
        own->AddSwfRecord(
            MakeSwfPlaceObject2(false, false, true, false, depth, shapeId, nullptr, nullptr, 0, nullptr, 0));
        auto* stop = new CSwfDoAction;
        stop->AddRecord(MakeSwfAction(0x07));
        own->AddSwfRecord(stop);
        own->AddSwfRecord(new CSwfShowFrame);
        main->AddComponentMovie(document, std::move(own));
    }
    ReleaseReference(document);
    return made;
}

void ExportExternalBitmapSwf(CSwfExport& ex, CBitmap* bitmap) {
    std::string relative;
    if (!ExportBitmapComponentSwf(ex, bitmap, relative, bitmap->CanvasWidth(), bitmap->CanvasHeight(), false, false))
        return;
    // this.loadMovie(address); stop(); the relative path is an address there, so it is percent-encoded.
    auto* load = new CSwfDoAction;
    load->AddRecord(MakeSwfActionPushString(PercentEncodePath(relative).c_str()));
    load->AddRecord(MakeSwfActionPushInteger(1));
    load->AddRecord(MakeSwfActionPushString("this"));
    load->AddRecord(MakeSwfAction(0x1C));
    load->AddRecord(MakeSwfActionPushString("loadMovie"));
    load->AddRecord(MakeSwfAction(0x52));
    load->AddRecord(MakeSwfAction(0x17));
    load->AddRecord(MakeSwfAction(0x07));
    auto* sprite = new CSwfSprite;
    sprite->AddRecord(load);
    sprite->AddRecord(new CSwfShowFrame);
    const int32_t id = sprite->GetCharacterId();
    ex.AddSwfRecord(sprite);
    AddSwfPlacement(ex, bitmap, id, ex.NextSwfDepth(), 256, 0, 0, nullptr);
}
