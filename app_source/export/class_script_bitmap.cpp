/*
 * Builds the ActionScript 3 text that shows a bitmap element and registers it with the walk's
 * registry, as member variables and as constructor code. The walk reaches WriteBitmapElementCode
 * through the installed row; it settles the component file's path first, because the generated
 * text names that path. The project's component_export value then picks one of three forms: load
 * the file at run time, embed the original image, or embed a SWF made for the picture. Both
 * embedding forms pass their creation expression on, so that scroll-tile copies are made the same
 * way as the picture.
 */
#include "export/class_script_bitmap.h"

#include <string>

#include "codegen/class_scripts.h"
#include "core/export_mode.h"
#include "core/internet.h"
#include "core/text_string.h"
#include "elements/image.h"
#include "object/type_ids.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "raster/image/bitmap.h"
#include "script/as3_catalogue.h"
#include "script/event_scripts.h"
#include "export/swf9_settings.h"
#include "swf/swf_bitmap_component.h"
#include "timeline/component_paths.h"
#include "timeline/project.h"

namespace {

// A null object, a missing property and a null text all give an empty string, so callers can
// compare the result directly.
std::string TextOf(CObject* object, const char* name) {
    if (object == nullptr || !object->HasProperty(name)) return std::string();
    const char* text = object->GetTextProperty(name);
    return text != nullptr ? text : "";
}

std::string WithForwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The number as the code writes it.
std::string Real(double x) {
    CString text;
    text.AppendReal(x);
    return text.data != nullptr ? text.data : "0";
}

std::string Quoted(const std::string& text) {
    CString plain(text.c_str());
    return plain.Quoted();
}

// The mode is taken from the walk, so the script belongs to the export being generated.
void Register(CClassScriptWalk& walk, CObject* element, int32_t events, const std::string& code) {
    walk.registry->AddEventScript(element, nullptr, events, walk.mode, code, nullptr, 0);
}

}  // namespace

// Each copy lands at its tile offset plus (dx, dy): an offset of 120 with dx -40 gives _c.x = 80.
// The caller passes the same shift it gave the main picture, otherwise the copies would not line
// up with it.
void WriteBitmapTileCopiesCode(CClassScriptWalk& walk, CBitmap* element, const std::string& creation, double dx,
                               double dy) {
    if (!element->HasScrollTiles()) return;
    // The offsets are read from Extra() below, so this call has to come first.
    element->ComputeTileOffsets(true, false);
    const CImageExtra& tiles = element->Extra();
    if (tiles.tileOffsetsX.Count() == 0) return;
    std::string code = "var _c:*;\n";
    for (int32_t k = 0; k < tiles.tileOffsetsX.Count(); ++k) {
        // The creation text is repeated for each copy because a display object can have only one
        // place in the display list. The variable _c is merely reused; addChild keeps the earlier
        // copies.
        code += "_c = " + creation + "; addChild (_c); ";
        code += "_c.x = " + Real(tiles.tileOffsetsX.GetDouble(k) + dx) + "; ";
        code += "_c.y = " + Real(tiles.tileOffsetsY.GetDouble(k) + dy) + ";\n";
    }
    Register(walk, element, kEventConstructorFirst, code);
}

void WriteBitmapElementCode(CClassScriptWalk& walk, CBitmap* element) {
    // The SWF 9 export defines the pictures of its elements itself; the source the compiler reads
    // makes them here.
    if (element == nullptr || element->GetTypeId() != kTypeBitmap || !(walk.mode & kExportFlash9Source)) return;
    CProject* copy = AsProject(walk.exportCopy);
    if (copy == nullptr) return;
    const std::string loadFile = element->GetLoadFileName();
    // The same identifier names the embedded class in the member variables and in the constructor
    // code, so both must use this one string.
    const std::string identifier = MakeUniqueIdentifierFromFileName(copy, loadFile.c_str());
    // The folder is made only by a walk that may write files.
    std::string full, relative;
    GetComponentPaths(element, copy, full, relative, "swf", (walk.flags & 0x1) != 0);
    const std::string form = TextOf(copy, "component_export");
    // One file per picture, numbered as the SWF 8 export numbers its component files: another picture
    // whose export file name gives the same file gets "name_2.swf" instead of sharing the first's.
    if (form != "original")
        ClaimComponentPaths(walk.componentFiles,
                            ComponentPictureKey(loadFile.c_str(), element, element->CanvasWidth(),
                                                element->CanvasHeight(), false, false),
                            full, relative);
    // The asset file: not for the compiler's own copy of a linked file, and an existing file is kept
    // unless the project replaces its components.
    const bool embedsOwnFile = form == "original" && element->HasLoadFile();
    // Tested after the claim above, which may have changed the path, so a numbered file is looked
    // up under its own name.
    const bool keepsFile = !copy->GetBooleanProperty("component_replace") && FileExists(full.c_str());
    // Only the file depends on the walk's flag; the code below is registered in either case.
    if ((walk.flags & 0x1) && !embedsOwnFile && !keepsFile) WriteBitmapAssetSwf(copy, element, full);
    CAs3ExportLists& lists = walk.registry->Lists();
    if (form == "download") {
        AddScriptImport(lists, "flash.display.Loader");
        AddScriptImport(lists, "flash.net.URLRequest");
        OutputMessage("Downloaded bitmap cannot have scrolling tiles");
        // The path is percent-encoded because it is used as a URL here, while the embedding forms
        // below name a file for the compiler. The loader is added at once and shows the picture
        // when loading finishes.
        Register(walk, element, kEventConstructorFirst,
                 "var image:Loader = new Loader;\nimage.load (new URLRequest(" + Quoted(PercentEncodePath(relative)) +
                     "));\naddChild (image);\n");
        return;
    }
    const std::string creation = "new " + identifier;
    if (form == "original") {
        Register(walk, element, kEventMemberVariables,
                 "[Embed(source=" + Quoted(WithForwardSlashes(loadFile)) + ")]\npublic var " + identifier + ":Class;\n");
        std::string code = "var image:* = " + creation + ";\r\n";
        // Moves the picture so that its centre falls on the element's origin; a zero coordinate
        // needs no line. A centre of (50, 0) writes image.x = -50 and nothing for y.
        if (element->GetCenterX() != 0) code += "image.x = " + Real(-element->GetCenterX()) + ";\r\n";
        if (element->GetCenterY() != 0) code += "image.y = " + Real(-element->GetCenterY()) + ";\r\n";
        code += "addChild (image);\n";
        Register(walk, element, kEventConstructorFirst, code);
        // The shift repeats the image.x and image.y set above.
        WriteBitmapTileCopiesCode(walk, element, creation, -element->GetCenterX(), -element->GetCenterY());
        return;
    }
    Register(walk, element, kEventMemberVariables,
             "[Embed(source=" + Quoted(relative) + ")]\npublic var " + identifier + ":Class;\n");
    Register(walk, element, kEventConstructorFirst, "addChild (" + creation + ");\n");
    // The embedded SWF was added without an offset, so its copies get none either.
    WriteBitmapTileCopiesCode(walk, element, creation, 0, 0);
}

void InstallBitmapClassScripts() {
    CClassScriptRow row{};
    row.childCode = [](CClassScriptWalk& walk, CObject* unit, CObject*, CObject*) {
        // The exact type is checked before the static_cast, so units of other types produce no
        // code.
        if (unit != nullptr && unit->GetTypeId() == kTypeBitmap) WriteBitmapElementCode(walk, static_cast<CBitmap*>(unit));
    };
    RegisterClassScriptRow(kTypeBitmap, row);
}
