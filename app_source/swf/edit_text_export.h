// The Flash 8 export of an EditBox: one DefineEditText with the DefineFont2 of the characters the field
// may show, placed by a PlaceObject2 named after the field, and the ActionScript 2 lines that set what
// a DefineEditText cannot carry (border and background colours, tab order, scroll functions).
#pragma once

#include <cstdint>
#include <string>

#include "swf/export_walk.h"

class CEditBox;
class CHTMLElement;
class CSwfDefineEditText;
class CSwfDefineFont2;
class CSwfRecord;

// The edit-text record of the field (its font is found or added in the export's movie first).
CSwfDefineEditText* MakeEditBoxEditText(CSwfExport& ex, CEditBox* box);
// The font an edit box of ActionScript 3 names "myFont" when it embeds its font: a DefineFont2 of that
// name with the glyphs of the characters chosen for export in the box's face and style. Null when the
// box does not embed its font.
CSwfDefineFont2* AddEditBoxAs3Font(CSwfExport& ex, CEditBox* box);
// The font a flash-style HTMLElement of ActionScript 3 embeds, named by its face as its player HTML
// names it: the glyphs of its page's text, or of codes 32 to 127 with export_font_outlines. Null when
// the element embeds no font.
CSwfDefineFont2* AddHtmlElementAs3Font(CSwfExport& ex, CHTMLElement* element);
// The embedded font of an edit box or a flash-style HTMLElement as a SWF movie of its own at the path,
// exported under the symbol "myFont" (its name ended by a zero byte, as the compiler that embeds it by
// its symbol reads names), with the glyphs of every field of the export whose font has its name and
// style: what an ActionScript 3 source embeds. False when the field embeds no font or the file cannot
// be written.
bool WriteAs3FontMovie(CObject* exportCopy, CObject* field, const char* path);
// The field's definitions: font, edit text, its placement; the field joins the list when one is given.
// Flag 2 exports nothing.
void ExportTextField(CSwfExport& ex, CEditBox* box, CSwfPlacementList* list, uint32_t flags);
// The ActionScript 2 lines of the field's placement (each ended by CR LF), NAME the export name.
std::string EditBoxPlacementCode(CEditBox* box, const char* name);
// The lines of a placement that set what a DefineEditText cannot carry and read alike in ActionScript
// 2 and 3: the border and background colours, which of the flash style's border and background show,
// the edit box's tab order (CR LF ended, NAME the field). Empty for other elements. The placement
// code adds the scroll functions to them. With statedBackground a field that shows its background
// also says so (Ruffle takes the edit text's border flag for the border alone).
std::string TextFieldSettingsCode(CObject* field, const char* name, bool statedBackground = false);
// The PlaceObject2 of the field's first placement and the DoAction of its code.
void WriteTextFieldCode(CSwfExport& ex, CEditBox* box, CSwfRecordList& records, bool withMatrix,
                        bool withColorTransform);

// ---- the HTMLElement ----
// The flash-style field: a DefineEditText fed the player HTML of the laid-out page, its font at the
// preview's em, with the glyphs of the page's text (or of codes 32 to 127) when the font is embedded.
CSwfDefineEditText* MakeHtmlElementEditText(CSwfExport& ex, CHTMLElement* element);
// The element's definitions: nothing for flag 2 or a canvas it cannot get; the flash style's field, any
// other style's sprite of runs. The element joins the list when it exported.
void ExportHtmlElement(CSwfExport& ex, CHTMLElement* element, CSwfPlacementList* list, uint32_t flags);
// The flash style's placement lines: border and background colours and the scroll functions (CR LF
// ended); empty for the other styles.
std::string HtmlElementPlacementCode(CHTMLElement* element, const char* name);

// The compiler of the placement code, installed by the code generation: a DoAction of the text in
// the element's movie, or null when it compiles to nothing. Until one is installed the code is left out.
// Answers the compiler installed before.
using CEditTextCodeCompiler = CSwfRecord* (*)(CObject* element, const char* text);
CEditTextCodeCompiler SetEditTextCodeCompiler(CEditTextCodeCompiler compiler);
// The installed compiler's DoAction of the text, or null (no compiler, nothing compiled, or an export
// whose code is ActionScript 3).
CSwfRecord* CompileEditTextCode(CSwfExport& ex, CObject* element, const char* text);

// Registers the walk's row of the EditBox.
void RegisterEditTextRows();
