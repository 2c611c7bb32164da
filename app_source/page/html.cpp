// The page unit: construction, the page script object, the source text, fonts of the page kinds and
// the release of items, and the registration of "HTML" and "HTMLScript".

#include "page/html.h"
#include "page/page_host.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/drawing.h"
#include "core/registry.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "page/items/item_pools.h"
#include "page/page_pictures.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "platform/settings.h"
#include "script/expression_entry.h"

namespace {

constexpr uint64_t kHTMLCaps = kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite |
                               kCapBitmap | kCapHTML;
const CUnitClass kHTMLClass = {kTypeHTML, "HTML", nullptr, "bitmap", "html", "Sprite", 0, 3, kHTMLCaps,
                               kDefaultDisplayColor, nullptr, &RegisterPageMethods};
const CUnitClass kHTMLScriptClass = {
    kTypeHTMLScript, "HTMLScript", nullptr, "script", "script", "Object", 0, 0,
    kCapObject | kCapArray | kCapActionScript | kCapHTMLScript | kCapDataValue | kCapDuplicable,
    kDefaultDisplayColor, nullptr, nullptr};

// Point sizes of the HTML size numbers 0 to 12.
constexpr int32_t kSizePoints[13] = {6, 8, 9, 10, 11, 12, 13, 14, 16, 20, 28, 36, 48};

}  // namespace

// ---- CHTMLScript ----

CHTMLScript::CHTMLScript(uint32_t flags) : CActionScript(flags) {
    AddType(kTypeHTMLScript);
    AddClassName("HTMLScript");
}

const CUnitClass& CHTMLScript::Class() const { return kHTMLScriptClass; }

CUnit* CHTMLScript::Clone(uint32_t flags) {
    CHTMLScript* copy = new CHTMLScript(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

// ---- CHTML ----

CHTML::CHTML(uint32_t flags) : CBitmap(flags) {
    AddType(kTypeHTML);
    AddClassName("HTML");
    // These two are members of the page and not items taken from a pool, so they are marked as not
    // to be released.
    pageItem.releasable = 0;
    baseFont.releasable = 0;
    // A page made with flags of zero stops here and has no page script, which is why the
    // destructor, AttachObject and EvaluateWith test pageScript for null.
    if (flags == 0) return;
    InitState();
    NewPageScript();
    registryBase = "Help\\General";
    // InitState has just set tabWidth to 4, and that value serves as the default when the setting
    // is absent, so this must follow it.
    tabWidth = GetRegistryNumber("Options", nullptr, "tab_width", tabWidth);
    brokenLinks = GetRegistryNumber("Options", nullptr, "broken_links", 1) != 0;
    CompletePage();
}

CHTML::~CHTML() {
    // The unload scripts run first, while the items and the script object they use still exist.
    if (pageScript != nullptr) RunUnloadScripts();
    ClearItems();
    ReturnUnitsToCache();
    for (CUnit* unit : {xScrollUnit, yScrollUnit})
        if (unit != nullptr) ReleaseReference(unit);
    for (CStringList* list : classAttributeNames) delete list;
    for (CStringList* list : classAttributeValues) delete list;
    if (pageScript != nullptr) {
        // The script holds the page without a reference, so the link is cut before the script is
        // released: another holder could keep the script alive longer than the page. The override
        // flag is needed because NewPageScript made the property read-only.
        pageScript->SetPropertyUnit("window", GetNullUnit(), static_cast<uint32_t>(kPropNoReference) | static_cast<uint32_t>(kSetOverrideReadOnly), nullptr);
        ReleaseReference(pageScript);
    }
}

const CUnitClass& CHTML::Class() const { return kHTMLClass; }

CUnit* CHTML::Clone(uint32_t flags) {
    // Bit 0 is forced on so that the constructor sets up the full page state and a page script of
    // the copy's own, even when the caller passes 0.
    CHTML* copy = new CHTML(flags | 1);
    CopyPropertiesTo(copy, flags);
    // Without bit 0x20 this method leaves the copy's sourceText alone, while the page flags and
    // font kind are carried over in either case.
    if (flags & 0x20) copy->sourceText = sourceText;
    copy->pageFlags = pageFlags;
    copy->fontKind = fontKind;
    return copy;
}

CHTML* AsHTML(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !unit->IsHTML()) return nullptr;
    // A unit that reports IsHTML but is not a CHTML object gives null here.
    return dynamic_cast<CHTML*>(static_cast<CObject*>(unit));
}

void CHTML::InitState() {
    readOnly = false;
    multiline = true;
    wordWrap = true;
    fontKind = 0;
    // Assigned, not added: flags such as kPageEditable or kPageOwnFont are dropped and have to be
    // set again after this call.
    pageFlags = kPageFile;
    colourMode = 0;
    // Border type 1: the border on, drawn empty; a plain-text editor clears its canvas to its
    // background before drawing its text.
    borderOn = true;
    borderType = "empty";
    caret = 0;
    isPassword = false;
    scriptsCompiled = false;
    if (compiledScripts.Count() != 0) compiledScripts.Clear();
    pageItem.Reset();
    baseFont.Reset();
    bindScript = nullptr;
    bindUnit = nullptr;
    normalBackground = background = 0xFFFFFF;
    backgroundMode = 0;
    tabWidth = 4;
    publishEditor = deferBlur = false;
}

void CHTML::NewPageScript() {
    if (pageScript != nullptr) {
        // As in the destructor, the old script loses its pointer to this page before its reference
        // is given up.
        pageScript->SetPropertyUnit("window", GetNullUnit(), static_cast<uint32_t>(kPropNoReference) | static_cast<uint32_t>(kSetOverrideReadOnly), nullptr);
        ReleaseReference(pageScript);
    }
    pageScript = new CHTMLScript(1);
    AddReference(pageScript);
    // The page owns the script, so a counted reference back would form a cycle that keeps both
    // alive. The other flags keep the pointer out of saved data and out of copies, where it would
    // name the wrong page.
    pageScript->SetPropertyUnit("window", this, kPropReadOnly | kPropNoReference | kPropNotSaved | kPropNotCopied,
                                nullptr);
    // What was compiled belonged to the replaced script object, so the record of it is dropped
    // too.
    scriptsCompiled = false;
    if (compiledScripts.Count() != 0) compiledScripts.Clear();
}

void CHTML::AttachObject(CObject* owner, CObject* object) {
    // The owner is replaced on each call, even by null, while a null object leaves the earlier
    // boundObject and the script's "object" as they were.
    ownerWindow = owner;
    if (object == nullptr) return;
    boundObject = object;
    // Page scripts see it as "object"; attribute scripts bind it there while they run.
    if (pageScript != nullptr) pageScript->SetPropertyUnit("object", object, kPropReadOnly, nullptr);
}

bool CHTML::SetText(const char* text) {
    sourceText = text != nullptr ? text : "";
    // Only a page that has no scroll unit yet starts at 0, so a position already set survives a
    // change of text.
    if (xScrollUnit == nullptr) SetScrollX(0);
    if (yScrollUnit == nullptr) SetScrollY(0);
    // State 0 asks for a new parse; the text just set counts as unmodified.
    parseState = 0;
    modified = 0;
    return true;
}

// The source is replaced only when the file was read: an editor's unsaved text survives a failed load.
bool CHTML::ImportFile(const char* name) {
    CString loaded;
    if (!loaded.LoadPage(name)) return false;
    sourceText = loaded;
    // The first name sticks: importing another file later replaces the source but not
    // pageFileName. Unlike SetText, this method leaves parseState and modified alone.
    if (pageFileName.length == 0) pageFileName = name;
    return true;
}

int32_t CHTML::LayoutCanvasHeight() const {
    // A real canvas wins, and the size set for layout serves only when there are no pixels or the
    // canvas height is not positive. LayoutCanvasWidth follows the same rule.
    int32_t h = HasPixels() ? CanvasHeight() : 0;
    return h > 0 ? h : layoutCanvasHeight;
}

int32_t CHTML::LayoutCanvasWidth() const {
    int32_t w = HasPixels() ? CanvasWidth() : 0;
    return w > 0 ? w : layoutCanvasWidth;
}

// ---- items ----

void CHTML::ReleaseItems() {
    for (CLayoutItem* item : items) ReleaseLayoutItem(item);
    items.clear();
}

void CHTML::ClearItems() {
    // The lists cleared below, along with currentFont and focusItem, can point at items released
    // here. They have to be emptied in the same call, or they would be left with dangling
    // pointers.
    ReleaseItems();
    ReturnUnitsToCache();
    linkNames.Clear();
    linkIndices.clear();
    buttons.clear();
    controls.clear();
    inputs.clear();
    tabControls.clear();
    lineStarts.clear();
    currentFont = nullptr;
    focusItem = nullptr;
}

CLayoutItem* CHTML::Append(CLayoutItem* item) {
    items.push_back(item);
    return item;
}

void CHTML::AddChild(CLayoutItem* item) {
    // An item is recorded as a child only while the current item is a button; otherwise the call
    // does nothing. It does not put the item in the page's list, which is Append's work.
    if (currentItem != nullptr && currentItem->GetKind() == kItemButton)
        static_cast<CButtonItem*>(currentItem)->children.push_back(item);
}

void CHTML::AddPageUnit(CUnit* unit, const char*) { (void)unit; }

CUnit* CHTML::EvaluateWith(const char* text, CObject* object) {
    // Null or empty text, or a page without a script, gives null without calling the script
    // engine.
    if (text == nullptr || text[0] == 0 || pageScript == nullptr) return nullptr;
    return ResolveExpressionFor(pageScript, text, object, pageFileName.data, lineCounter);
}

// Results belong to the script engine, which releases them after the current step.
CUnit* CHTML::Evaluate(const char* text) { return EvaluateWith(text, boundObject); }

// ---- fonts ----

namespace {

// The font settings of one page kind as last read, with the settings generation they were read at:
// pages parse often, and reading the settings store each time would allocate.
struct KindFont {
    uint64_t generation = 0;
    int32_t generalSize = 3;
    int32_t charset = 0;
    CString face;
    int32_t number = 0;  // height for kinds 1 to 8, size for 9 and 10
};

const KindFont& FontSettings(int32_t kind) {
    static const char* const kKindNames[] = {nullptr, "HTML", "Tools", "Workspace", "Element", "Menu", "Dialog",
                                             "Editor", "Results", "Help", "Library"};
    static const char* const kFaces[] = {nullptr, "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Courier",
                                         "MS Sans Serif", "Verdana", "Verdana"};
    static KindFont kinds[11];
    // Kinds outside 1 to 10, such as 0 and 11, share slot 0, which holds only the general size and
    // the character set; its face stays empty.
    KindFont& k = kinds[kind >= 1 && kind <= 10 ? kind : 0];
    uint64_t generation = SettingsGeneration();
    // Each slot remembers its own generation, so after a settings change a kind is read again the
    // next time it is asked for, not all at once.
    if (k.generation == generation) return k;
    k.generation = generation;
    k.generalSize = GetRegistryNumber("Options\\Fonts", "General", "size", 3);
    k.charset = GetRegistryNumber("Options\\Fonts", "Language", "charset", 0);
    if (kind >= 1 && kind <= 10) {
        k.face = GetRegistryString("Options\\Fonts", kKindNames[kind], "face", kFaces[kind]);
        k.number = kind <= 8 ? GetRegistryNumber("Options\\Fonts", kKindNames[kind], "height", 8)
                             : GetRegistryNumber("Options\\Fonts", kKindNames[kind], "size", 3);
    }
    return k;
}

}  // namespace

void CHTML::SetPageFont() {
    const KindFont& settings = FontSettings(fontKind);
    // A page with its own font keeps its size number and character set here, but the branches
    // below still set the face by kind, and kinds 9 and 10 the size as well.
    if (!(pageFlags & kPageOwnFont)) {
        baseFont.size = settings.generalSize;
        baseFont.charset = static_cast<uint8_t>(settings.charset);
    }
    if (fontKind >= 1 && fontKind <= 8) {
        baseFont.face = settings.face;
        baseFont.height = static_cast<float>(settings.number);
        // Wrapping is only ever turned off here; going back to another kind does not turn it on
        // again.
        if (fontKind == 7 || fontKind == 8) wordWrap = false;
    } else if (fontKind == 9 || fontKind == 10) {
        baseFont.face = settings.face;
        baseFont.size = settings.number;
    } else if (fontKind == 11) {
        // The base class does nothing in this hook; CTextField overrides it to apply its current
        // text format.
        SetFontKindFont();
    }
}

int32_t FontPixelHeight(const CFontItem& font) {
    // Size numbers outside the table are clamped to its ends: -2 uses entry 0 and 20 uses entry
    // 12.
    int32_t index = font.size < 0 ? 0 : font.size > 12 ? 12 : font.size;
    double points = kSizePoints[index] * static_cast<double>(font.height);
    CDeviceContext screen;
    int32_t dpi = screen.GetDeviceCaps(kCapsLogPixelsY);
    // The height acts as a scale in tenths, hence 720 and not 72. Size 3 with height 8 at 96 dpi
    // is 10 * 8 * 96 / 720 = 10.67, rounded up to 11. The small subtraction stops a rounding error
    // just above a whole number from adding a pixel: size 5 with height 10 is exactly 16 and must
    // not become 17.
    int32_t pixels = static_cast<int32_t>(std::ceil(points * dpi / 720.0 - 1e-9));
    return pixels < 1 ? 1 : pixels > 4096 ? 4096 : pixels;
}

namespace {

// Fonts made for pages, kept for the whole run: pages select the same few fonts on every layout, and
// making one asks fontconfig each time.
struct CachedFont {
    CString face;
    int32_t height;
    int32_t weight;
    bool italic;
    int32_t charset;
    CFont* font;
};

std::vector<CachedFont>& FontCache() {
    static std::vector<CachedFont> cache;
    return cache;
}

// Deletes the fonts at the end of the program; registered after the first font was made, so that it
// runs before the font system's own clean-up.
void FreeFonts() {
    for (CachedFont& f : FontCache()) DeleteFont(f.font);
    FontCache().clear();
}

}  // namespace

CFont* PageFont(const char* face, int32_t height, int32_t weight, bool italic, int32_t charset) {
    std::vector<CachedFont>& cache = FontCache();
    // All five values form the key, so the same face in another weight or character set is a
    // separate font. The cache only grows, and a linear search suits the few fonts in use.
    for (CachedFont& f : cache)
        if (f.height == height && f.weight == weight && f.italic == italic && f.charset == charset && f.face == face)
            return f.font;
    CFont* font = CreateFontEx(face, height, weight, italic, charset, false);
    // A function-local static is initialised once, so the handler is registered on the first miss
    // only.
    static bool registered = std::atexit(FreeFonts) == 0;
    (void)registered;
    cache.push_back({CString(face), height, weight, italic, charset, font});
    return font;
}

void CHTML::SelectItemFont(CDeviceContext* dc, CFontItem* font) {
    // PageFont gets the height negated, the platform's convention for asking for the em height and
    // not the full cell height. The font stays owned by the cache, so nothing here deletes it.
    int32_t pixels = FontPixelHeight(*font);
    dc->SelectFont(PageFont(font->face.data, -pixels, font->bold ? kWeightBold : kWeightNormal, font->italic != 0,
                            font->charset));
}

void CHTML::MeasureFont(CDeviceContext* dc, CFontItem* font, bool password) {
    // The extents and metrics below are those of the font selected in the device context, so this
    // has to come first.
    SelectItemFont(dc, font);
    int32_t cx = 0, cy = 0;
    dc->GetTextExtentAnsi(" ", 1, &cx, &cy);
    font->spaceWidth = cx;
    // For a password the width kept in oWidth is that of the asterisk, not of the letter O.
    dc->GetTextExtentAnsi(password ? "*" : "O", 1, &cx, &cy);
    font->oWidth = cx;
    CTextMetrics metrics{};
    dc->GetTextMetrics(&metrics);
    font->lineHeight = metrics.height + metrics.externalLeading;
    // The pitch bit reads the other way round from what one may expect: set means variable pitch,
    // so a clear bit marks a fixed-pitch font.
    font->fixedPitch = (metrics.pitchAndFamily & kMetricVariablePitch) == 0 ? 1 : 0;
    font->measured = 1;
}

// ---- registration ----

void RegisterPageClasses() {
    RegisterPagePictures();
    InstallPageUnitDrawHooks();
    // Both factories pass 1, since a page made with 0 would skip InitState, NewPageScript and
    // CompletePage.
    RegisterClassFactory("HTML", []() -> CUnit* { return new CHTML(1); });
    RegisterClassFactory("HTMLScript", []() -> CUnit* { return new CHTMLScript(1); });
}
