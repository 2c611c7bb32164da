#include "export/swf9_pictures.h"

#include <cstdint>

#include "codegen/abc_writer.h"
#include "codegen/as3_class_source.h"
#include "codegen/as3_classes.h"
#include "codegen/button_export.h"
#include "elements/buttons/button.h"
#include "elements/image.h"
#include "page/fields/edit_box.h"
#include "page/fields/html_element.h"
#include "page/fields/text_field.h"
#include "page/html.h"
#include "raster/image/bitmap.h"
#include "swf/export_walk.h"
#include "swf/swf_bitmap_component.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_export.h"
#include "swf/edit_text_export.h"
#include "swf/swf_paint_export.h"
#include "timeline/project.h"
#include "vector/paint/paint.h"

namespace {

// A bitmap element or image file whose canvas is its picture, and a script's text field, whose canvas
// holds its drawn text (the Flash 8 export draws it so too); documents and pages only keep their
// canvas to draw their items into.
CBitmap* PictureBitmap(CImage* image) {
    CBitmap* bitmap = AsBitmap(image);
    if (bitmap == nullptr || AsProject(image) != nullptr) return nullptr;
    if (dynamic_cast<CHTML*>(image) != nullptr && !image->IsA(kTypeTextField)) return nullptr;
    return bitmap;
}

}  // namespace

namespace {

// Defines what the element draws itself (not a button's state sets) as a sprite of one frame: its id,
// or -1 when it draws nothing.
int32_t DefinePictureSprite(CSwfExport& ex, CImage* image) {
    if (auto* paint = dynamic_cast<CPaint*>(image)) {
        // Its shadow first, below it.
        if (paint->GetShadowOn()) ExportPaintSwf(ex, paint, kSwfWalkShadows);
        ExportPaintSwf(ex, paint, 0);
    }
    // Rich text is drawn as the Flash 8 export draws it: a sprite of its laid-out page, or a field of
    // the player's own (the "flash" style) as the player's edit text. The export adds none of their
    // ActionScript 2 code.
    else if (CHTMLElement* text = AsHTMLElement(image))
        ExportHtmlElement(ex, text, nullptr, 0);
    else if (CBitmap* bitmap = PictureBitmap(image))
        ExportBitmapElementSwf(ex, bitmap, nullptr, 0);
    if (ex.State(image).placements.empty()) return -1;
    BuildSwfPlacementSprite(ex, image, false);
    const std::vector<CSwfPlacement>& placed = ex.State(image).placements;
    if (placed.empty() || placed.back().characterId < 0) return -1;
    int32_t sprite = placed.back().characterId;
    ClearSwfPlacements(ex, image);
    return sprite;
}

}  // namespace

CSwf9Picture DefineSwf9ElementPicture(CSwfExport& ex, CObject* element, CAbcWriter& writer, CStringList& used) {
    CSwf9Picture out;
    CImage* image = AsImage(element);
    if (image == nullptr) return out;
    // Only the element's own records: its children are classes of their own, added by its constructor.
    ClearSwfPlacements(ex, image);
    // An edit box's class is its text field, which its code sets up: the movie only holds the font it
    // embeds.
    if (CEditBox* box = AsEditBox(image)) {
        AddEditBoxAs3Font(ex, box);
        return out;
    }
    // A button draws nothing itself: its state sets are pictures bound to the classes its code creates.
    if (auto* button = dynamic_cast<CButton*>(image)) {
        int32_t ids[kSetCount];
        ExportButtonStateSprites(ex, button, ids);
        for (int32_t set = 0; set < kSetCount; ++set)
            if (ids[set] != 0) writer.AddDefaultClass(As3ClassNameOf(ButtonStateSetOf(button, set)), "Sprite", ids[set]);
        return out;
    }
    int32_t sprite = DefinePictureSprite(ex, image);
    if (sprite < 0) return out;
    out.className = AssignAs3ClassName(image, "Picture", false, used);
    writer.AddDefaultClass(out.className.c_str(), "Sprite", sprite);
    out.fieldCode = TextFieldSettingsCode(image, "_field", true);
    return out;
}

bool WriteSwf9PictureFile(CObject* exportCopy, CObject* element, const char* path) {
    CImage* image = AsImage(element);
    if (exportCopy == nullptr || image == nullptr || path == nullptr) return false;
    CSwfExport own;
    own.project = exportCopy;
    int32_t sprite = DefinePictureSprite(own, image);
    if (sprite < 0) return false;
    return WritePictureMovieFile(own, sprite, image->GetBoundsWidth(), image->GetBoundsHeight(), path);
}

std::string Swf9PictureCreation(const CSwf9Picture& picture) {
    if (picture.className.empty()) return std::string();
    if (picture.fieldCode.empty()) return "addChild (new " + picture.className + ");\n";
    return "var _picture:Sprite = new " + picture.className + ";\naddChild (_picture);\n" +
           "var _field:* = _picture.getChildAt (0);\n" + picture.fieldCode;
}
