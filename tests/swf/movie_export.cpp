#include "movie_export.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codegen/timeline_passes.h"
#include "elements/image.h"
#include "export/swf8_export.h"
#include "object/script_context.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "script/event_scripts.h"
#include "swf_brushes.h"
#include "object/type_ids.h"
#include "swf/export_names.h"
#include "swf/shape_outline.h"
#include "swf/swf_tags.h"
#include "swf_movies.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"

namespace swf_test {

namespace {

// A Stop, after trace("held") when asked (a judge waits for the line before it looks).
void AttachStop(CArray* build, int32_t frame, bool traced = false) {
    if (CFrame* f = AsFrame(build->GetFrame(frame))) {
        auto* stop = new CSwfDoAction;
        if (traced) {
            stop->AddRecord(MakeSwfActionPushString("held"));
            stop->AddRecord(MakeSwfAction(0x26));
        }
        stop->AddRecord(MakeSwfAction(0x07));
        f->AttachDeferredRecord(stop);
    }
}

// Holds the timelines of the elements below the holder at frame n too (at their last frame when they
// are shorter; one frame stops by itself).
void HoldInnerTimelines(CArray* holder, int32_t n) {
    for (int32_t i = 0; i < holder->Count(); ++i) {
        CImage* element = AsImage(holder->ItemAt(i));
        if (element == nullptr) continue;
        CUnit* build = element->GetBuildArray();
        if (build != nullptr && build->IsObject() && build->IsArray()) {
            CArray* frames = static_cast<CArray*>(build);
            if (frames->Count() > 1) AttachStop(frames, std::min(n, frames->Count() - 1));
        }
        HoldInnerTimelines(element, n);
    }
}

}  // namespace

std::string ExportMovieForTest(CMovie* movie, const std::string& fileName, const MovieExportOptions& options) {
    CSwfExport ex(true);
    AttachSwfExport(movie, &ex);
    ex.frameRate = movie->GetFrameRate();
    const CSwf8ExportSteps steps = DefaultSwf8ExportSteps();
    CScriptContext ctx;
    // The program's own timeline passes while the class code is exported: they put an element's
    // scripts into the first frame of its sprite.
    const CTimelinePasses passes = TimelinePasses();
    if (options.classCode) {
        InstallTimelinePasses();
        // The movie stands in for the driver's export copy, which comes with its event scripts.
        if (movie->eventScripts == nullptr) movie->eventScripts = new CEventScripts(movie);
        steps.prepare(movie, ex.movie.get(), &ctx);
    } else {
        AssignExportPaths(ex, movie, options.mode);
    }
    if (options.prepared) options.prepared(ex);
    ex.AddSwfRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    if (options.classCode) {
        steps.assembleScripts(movie, &ctx);
        steps.writeInitGlobals(movie, ex.movie.get());
    }
    CArray* build = movie->GetOrCreateBuildArray();
    if (options.holdFrame >= 0) {
        AttachStop(build, options.holdFrame, true);
        HoldInnerTimelines(movie, options.holdFrame);
    }
    steps.walk(movie, ex.movie.get(), &ctx);
    ExportSwfFrames(ex, movie, ex.movie->list);
    if (options.classCode) {
        steps.restoreStartState(movie);
        steps.endRun(movie);
        SetTimelinePasses(passes);
    }
    std::string path = WriteMovie(*ex.movie, fileName, 8, options.width * 20, options.height * 20, ex.frameRate);
    AttachSwfExport(movie, nullptr);
    return path;
}

namespace {

void ExportSquare(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    // The canvas's size and the colour of its first pixel.
    CBitmap* bitmap = AsBitmap(unit);
    CBitmapData* data = bitmap != nullptr ? bitmap->GetBitmapData() : nullptr;
    double w = data != nullptr ? data->width : 40, h = data != nullptr ? data->height : 40;
    BrushSettings settings;
    settings.line = false;
    if (data != nullptr && data->PixelAt(0, 0) != nullptr && data->ReadPixel() != nullptr) {
        settings.fillColour[0] = data->red;
        settings.fillColour[1] = data->green;
        settings.fillColour[2] = data->blue;
    }
    TestBrush brush(settings);
    auto* outline = new CShapeOutline(&brush);
    AddReference(outline);
    outline->SetFlags(true, true);
    outline->MoveTo(0, 0);
    outline->AddLine(0, 0);
    outline->AddLine(w, 0);
    outline->AddLine(w, h);
    outline->AddLine(0, h);
    outline->AddLine(0, 0);
    int32_t id = outline->ExportSwfShape(ex, nullptr, 0);
    ReleaseReference(outline);
    // The shadow copy is the same square, recorded with the shadow flag.
    AddSwfPlacement(ex, unit, id, ex.NextSwfDepth(), (flags & kSwfWalkShadows) ? 2 : 0, 0, 0, nullptr);
    if (flags & kSwfWalkShadows) return;
    ExportSwfContainer(ex, unit, list, 0);
    if (list != nullptr) list->push_back(unit);
}

}  // namespace

SquareRowScope::SquareRowScope(int32_t typeId) : typeId_(typeId) {
    CSwfWalkRow row{};
    row.exportDefinitions = ExportSquare;
    saved_ = ReplaceSwfWalkRow(typeId_, row);
}

SquareRowScope::~SquareRowScope() { ReplaceSwfWalkRow(typeId_, saved_); }

}  // namespace swf_test
