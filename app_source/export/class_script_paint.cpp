/*
 * Generates the ActionScript 3 code that shows a painting from a SWF file of its own.
 * WritePaintElementCode claims the file's path, writes the file when the claim asks for it, then
 * registers code that either loads the file at run time or embeds it as a class and creates an
 * instance. The claim comes first because both the embedded path and the class identifier are
 * taken from its result.
 */
#include "export/class_script_paint.h"

#include <string>

#include "codegen/class_scripts.h"
#include "core/export_mode.h"
#include "core/internet.h"
#include "core/text_string.h"
#include "export/swf9_pictures.h"
#include "export/swf9_settings.h"
#include "object/array.h"
#include "object/type_ids.h"
#include "script/as3_catalogue.h"
#include "script/event_scripts.h"
#include "timeline/component_paths.h"
#include "timeline/project.h"
#include "vector/paint/paint.h"

namespace {

// The brushes are a list of lists, and one non-empty inner list is enough to make the painting
// count. A missing list means empty, and items that are not arrays are passed over.
bool IsEmptyPainting(CPaint* paint) {
    CArray* brushes = paint->GetBrushes();
    for (int32_t i = 0; brushes != nullptr && i < brushes->Count(); ++i)
        if (auto* brush = dynamic_cast<CArray*>(brushes->ItemAt(i)); brush != nullptr && brush->Count() > 0)
            return false;
    return true;
}

std::string Quoted(const std::string& text) {
    CString plain(text.c_str());
    return plain.Quoted();
}

}  // namespace

void WritePaintElementCode(CClassScriptWalk& walk, CPaint* paint) {
    if (paint == nullptr || !(walk.mode & kExportFlash9Source) || walk.registry == nullptr || IsEmptyPainting(paint))
        return;
    CProject* copy = AsProject(walk.exportCopy);
    if (copy == nullptr) return;
    // One file per painting: another whose export file name gives the same file gets a numbered one.
    std::string full, relative;
    // The result decides only whether the file is written now. The code below is registered either
    // way and uses the relative path filled in here.
    if (ClaimOwnComponentFile(walk.componentFiles, paint, copy, (walk.flags & 0x1) != 0, full, relative))
        WriteSwf9PictureFile(copy, paint, full.c_str());
    // A missing or null value leaves form null, which falls through to the embedding code.
    const char* form = copy->HasProperty("component_export") ? copy->GetTextProperty("component_export") : nullptr;
    if (form != nullptr && std::string(form) == "download") {
        CAs3ExportLists& lists = walk.registry->Lists();
        AddScriptImport(lists, "flash.display.Loader");
        AddScriptImport(lists, "flash.net.URLRequest");
        walk.registry->AddEventScript(paint, nullptr, kEventConstructorFirst, walk.mode,
                                      "var image:Loader = new Loader;\nimage.load (new URLRequest(" +
                                          Quoted(PercentEncodePath(relative)) + "));\naddChild (image);\n",
                                      nullptr, 0);
        return;
    }
    // Taken from the claimed path rather than from the painting, so a numbered file also gives its
    // number to the name the identifier is made from.
    const std::string identifier = MakeUniqueIdentifierFromFileName(copy, full.c_str());
    walk.registry->AddEventScript(paint, nullptr, kEventMemberVariables, walk.mode,
                                  "[Embed(source=" + Quoted(relative) + ")]\npublic var " + identifier + ":Class;\n\n",
                                  nullptr, 0);
    // Relies on the public variable registered just above; the identifier must be the same in both
    // texts.
    walk.registry->AddEventScript(paint, nullptr, kEventConstructorFirst, walk.mode,
                                  "addChild (new " + identifier + ");\n", nullptr, 0);
}

void InstallPaintClassScripts() {
    CClassScriptRow row{};
    row.childCode = [](CClassScriptWalk& walk, CObject* unit, CObject*, CObject*) {
        // For a unit that is not a painting the cast gives null, which WritePaintElementCode
        // ignores, so no test is needed here.
        WritePaintElementCode(walk, dynamic_cast<CPaint*>(unit));
    };
    RegisterClassScriptRow(kTypePaint, row);
}
