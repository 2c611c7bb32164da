#include "movie_export.h"

#include <cstdlib>
#include <cstring>

#include "elements/image.h"
#include "fake_brush.h"
#include "object/type_ids.h"
#include "swf/export_names.h"
#include "swf/shape_outline.h"
#include "swf/swf_tags.h"
#include "swf_movies.h"
#include "timeline/frame.h"
#include "timeline/movie.h"

namespace swf_test {

std::string ExportMovieForTest(CMovie* movie, const std::string& fileName, const MovieExportOptions& options) {
    CSwfExport ex(true);
    AttachSwfExport(movie, &ex);
    ex.frameRate = movie->GetFrameRate();
    AssignExportPaths(ex, movie, options.mode);
    if (options.prepared) options.prepared(ex);
    ex.AddSwfRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    ExportSwfContainer(ex, movie, nullptr, 0);
    CArray* build = movie->GetOrCreateBuildArray();
    if (options.holdFrame >= 0) {
        if (CFrame* frame = AsFrame(build->GetFrame(options.holdFrame))) {
            auto* stop = new CSwfDoAction;
            stop->AddRecord(MakeSwfAction(0x07));
            frame->AttachDeferredRecord(stop);
        }
    }
    ExportSwfFrames(ex, movie, ex.movie->list);
    std::string path = WriteMovie(*ex.movie, fileName, 8, options.width * 20, options.height * 20, ex.frameRate);
    AttachSwfExport(movie, nullptr);
    return path;
}

namespace {

void ExportSquare(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    if (flags & kSwfWalkShadows) return;
    CImage* image = AsImage(unit);
    double w = image->GetNumberProperty("width"), h = image->GetNumberProperty("height");
    if (w <= 0) w = 40;
    if (h <= 0) h = 40;
    FakeBrush brush;
    brush.line = false;
    const char* colour = image->GetTextProperty("test_colour");
    if (colour != nullptr && std::strlen(colour) == 6) {
        unsigned v = static_cast<unsigned>(std::strtoul(colour, nullptr, 16));
        brush.fillColour = SwfRgba((v >> 16) & 255, (v >> 8) & 255, v & 255, 255, false);
    }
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
    AddSwfPlacement(ex, unit, id, ex.NextSwfDepth(), 0, 0, 0, nullptr);
    ExportSwfContainer(ex, unit, list, 0);
    if (list != nullptr) list->push_back(unit);
}

}  // namespace

SquareRowScope::SquareRowScope() {
    CSwfWalkRow row{};
    row.exportDefinitions = ExportSquare;
    saved_ = ReplaceSwfWalkRow(kTypeBitmap, row);
}

SquareRowScope::~SquareRowScope() { ReplaceSwfWalkRow(kTypeBitmap, saved_); }

}  // namespace swf_test
