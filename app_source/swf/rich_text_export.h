// The Flash 8 export of an HTMLElement whose style is not "flash": a pair of sprites that rebuild the
// laid-out page item by item. The inner sprite ("core") holds the text runs (device-font edit texts,
// one static text, or one bitmap per laid-out line), pictures, rules, underlines and a getURL button
// per link; the outer one adds the frame, a mask that clips the core to the element's box, the scroll
// tiles and the ActionScript 2 functions a linked scroll bar element calls.
#pragma once

#include <cstdint>
#include <string>

#include "swf/export_walk.h"

class CHTMLElement;
class CSwfExportTarget;

// What the export needs of the code generation, installed by it; unset slots leave their part out.
struct CRichTextHooks {
    // A button of the size that opens the URL in the target window on release, with its definitions
    // added to the target's movie; its character id, or 0 when none was made.
    int32_t (*getUrlButton)(CSwfExportTarget& target, int32_t width, int32_t height, const char* url,
                            const char* window) = nullptr;
    // The element's registered ActionScript 2 event snippets of the sprite's groups, as one text.
    std::string (*eventScripts)(CObject* element) = nullptr;
};
void SetRichTextHooks(const CRichTextHooks& hooks);

// The whole sprite export of the element (already loaded); false when nothing was written.
bool ExportRichTextSprite(CSwfExport& ex, CHTMLElement* element);
// The outer sprite's script: the event snippets, "this.stop();" and, with a linked scroll bar element,
// maxscroll and the scroll functions (lines ended by CR LF).
std::string RichTextSpriteScript(CHTMLElement* element, const std::string& events);
