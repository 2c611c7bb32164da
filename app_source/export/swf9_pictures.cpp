#include "export/swf9_pictures.h"

#include "codegen/abc_writer.h"
#include "codegen/as3_class_source.h"
#include "elements/image.h"
#include "page/fields/html_element.h"
#include "page/html.h"
#include "raster/image/bitmap.h"
#include "swf/export_walk.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_export.h"
#include "swf/edit_text_export.h"
#include "swf/rich_text_export.h"
#include "swf/swf_paint_export.h"
#include "timeline/project.h"
#include "vector/paint/paint.h"

namespace {

// A bitmap element or image file whose canvas is its picture; documents and pages only keep their
// canvas to draw their items into.
CBitmap* PictureBitmap(CImage* image) {
    CBitmap* bitmap = AsBitmap(image);
    if (bitmap == nullptr || AsProject(image) != nullptr || dynamic_cast<CHTML*>(image) != nullptr) return nullptr;
    return bitmap;
}

}  // namespace

std::string DefineSwf9ElementPicture(CSwfExport& ex, CObject* element, CAbcWriter& writer, CStringList& used) {
    CImage* image = AsImage(element);
    if (image == nullptr) return std::string();
    // Only the element's own records: its children are classes of their own, added by its constructor.
    ClearSwfPlacements(ex, image);
    if (auto* paint = dynamic_cast<CPaint*>(image)) {
        // Its shadow first, below it.
        if (paint->GetShadowOn()) ExportPaintSwf(ex, paint, kSwfWalkShadows);
        ExportPaintSwf(ex, paint, 0);
    }
    else if (CHTMLElement* text = AsHTMLElement(image)) {
        // Rich text shows its laid-out page; a field of the player's own (the "flash" style) is a
        // text field class, which draws its text itself.
        // Its Flash 8 scroll code has no place in an ActionScript 3 movie: the class has its own.
        if (!text->IsFlashStyle() && text->EnsureLoaded(true)) {
            CEditTextCodeCompiler kept = SetEditTextCodeCompiler(nullptr);
            ExportRichTextSprite(ex, text);
            SetEditTextCodeCompiler(kept);
        }
    }
    else if (CBitmap* bitmap = PictureBitmap(image))
        ExportBitmapElementSwf(ex, bitmap, nullptr, 0);
    if (ex.State(image).placements.empty()) return std::string();
    BuildSwfPlacementSprite(ex, image, false);
    const std::vector<CSwfPlacement>& placed = ex.State(image).placements;
    if (placed.empty() || placed.back().characterId < 0) return std::string();
    int32_t sprite = placed.back().characterId;
    ClearSwfPlacements(ex, image);
    std::string name = AssignAs3ClassName(image, "Picture", false, used);
    writer.AddDefaultClass(name.c_str(), "Sprite", sprite);
    return name;
}
