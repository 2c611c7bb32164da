#include "swf/swf_bitmap_component.h"

#include <algorithm>
#include <cmath>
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
    const char* file = bitmap->HasLoadFile() ? bitmap->GetLoadFileName() : nullptr;
    const bool shared = ClaimComponentPaths(main->ComponentClaims(),
                                            ComponentPictureKey(file, bitmap, width, height, repeat, fit), full, relative);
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
    bool made = AddBitmapAssetFrame(*own, bitmap, width, height, repeat, IsSmoothRender(*main, bitmap), fit);
    if (made) main->AddComponentMovie(document, std::move(own));
    ReleaseReference(document);
    return made;
}

bool AddBitmapAssetFrame(CSwfExport& own, CBitmap* bitmap, int32_t width, int32_t height, bool repeat, bool smooth,
                         bool fit) {
    int32_t shapeId = -1, depth = -1;
    if (!ExportSwfBitmapShape(own, bitmap, width, height, repeat, smooth, fit, 0, 0, &shapeId, &depth)) return false;
    own.AddSwfRecord(MakeSwfPlaceObject2(false, false, true, false, depth, shapeId, nullptr, nullptr, 0, nullptr, 0));
    auto* stop = new CSwfDoAction;
    stop->AddRecord(MakeSwfAction(0x07));
    own.AddSwfRecord(stop);
    own.AddSwfRecord(new CSwfShowFrame);
    return true;
}

bool WriteBitmapAssetSwf(CObject* exportCopy, CBitmap* bitmap, const std::string& path) {
    if (exportCopy == nullptr || bitmap == nullptr || !bitmap->EnsureLoaded(false)) return false;
    const int32_t width = bitmap->CanvasWidth(), height = bitmap->CanvasHeight();
    CSwfExport own;
    own.project = exportCopy;
    if (!AddBitmapAssetFrame(own, bitmap, width, height, false, IsSmoothRender(own, bitmap), false)) return false;
    return own.movie->WriteFile(path.c_str(), 6, width * 20, height * 20, 1.0);
}

bool WritePictureMovieFile(CSwfExport& own, int32_t characterId, double width, double height, const char* path) {
    own.AddSwfRecord(MakeSwfPlaceObject2(false, false, true, false, 1, characterId, nullptr, nullptr, 0, nullptr, 0));
    own.AddSwfRecord(new CSwfShowFrame);
    // Twips of a stage between 1 pixel and the largest the header holds.
    auto twips = [](double pixels) {
        return static_cast<int32_t>(std::clamp(std::isfinite(pixels) ? std::floor(pixels) : 1.0, 1.0, 1000000.0) * 20);
    };
    return own.movie->WriteFile(path, 6, twips(width), twips(height), 1.0);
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
