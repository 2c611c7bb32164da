// The page interpreter: one walk over the page source that turns text into character items and
// hands each tag to its handler. Handlers live in the html_tags_*.cpp files.
#pragma once

#include <cstdint>
#include <vector>

#include "core/string_list.h"
#include "core/text_string.h"
#include "page/html.h"

class CArray;
class CTabControlItem;

// A tag as read: its name without a closing "/", the closing flag and the attributes in order.
struct CPageTag {
    CString name;
    bool closing = false;
    CStringList names;
    CStringList values;
    int32_t Count() const { return names.Count(); }
    const char* Name(int32_t i) const { return names.GetAt(i); }
    const char* Value(int32_t i) const {
        const char* v = values.GetAt(i);
        return v != nullptr ? v : "";
    }
    bool Is(int32_t i, const char* name) const;
    // The value of the last attribute of that name, or null.
    const char* Find(const char* name) const;
};

// The stacks of one interpreter run, kept from parse to parse (one set per nesting level) so that a
// parse allocates nothing once they have grown.
struct CInterpreterStacks {
    std::vector<CFontItem*> fonts;
    std::vector<int32_t> aligns;
    std::vector<CLayoutItem*> containers;
};

class CPageInterpreter {
public:
    CPageInterpreter(CHTML* page, const char* fileName, int32_t& lastPart, int32_t& depth, int32_t vAlign);
    ~CPageInterpreter();
    bool Run(const char* text);

    CHTML* page;
    const char* fileName;
    int32_t& lastPart;
    int32_t& depth;
    const char* cursor = nullptr;
    int32_t hAlign;
    int32_t vAlign;
    CInterpreterStacks& stacks;
    std::vector<CFontItem*>& fontStack;
    std::vector<int32_t>& alignStack;  // pairs: horizontal, vertical
    std::vector<CLayoutItem*>& containerStack;
    bool flatButtons = false;
    bool stopped = false;     // a closing HTML tag
    bool failed = false;      // an invalid lead byte under a multibyte character set
    CTabControlItem* tabControl = nullptr;

    // Shared helpers.
    CFontItem* Font() const { return page->fontState; }
    bool Multibyte() const { return Font() != nullptr && Font()->IsMultibyte(); }
    CLayoutItem* Structure(int32_t kind);
    void AppendFontCopy();
    void PushFont();
    void PopFont();
    void PushAlign();
    void PopAlign();
    void SetCharText(CCharItem* item, const char* bytes, int32_t n);
    CCharItem* AppendWord(const char* bytes, int32_t n, bool space);
    void EchoText(const char* from, const char* to);
    void CountLines(const char* from, const char* to);
    // Passes the text up to "</name>" (any case), counting lines; true when found (cursor on "<").
    bool SkipTo(const char* closing, bool echo);
    CUnit* Evaluate(const char* text);
    bool EvaluateTruth(const char* text);
    void EvaluateText(const char* text, CString& out);
    bool ReadUtf8(const char*& p, int32_t& n);

    // Handlers.
    void TagImage(CPageTag& tag);
    void TagFontStyle(CPageTag& tag, int32_t which);
    void TagHeading(CPageTag& tag);
    void TagFont(CPageTag& tag);
    void TagDiv(CPageTag& tag);
    void TagCenter(CPageTag& tag);
    void TagRule(CPageTag& tag);
    void TagTitle(CPageTag& tag);
    void TagBase(CPageTag& tag);
    void TagInput(CPageTag& tag);
    void TagSelect(CPageTag& tag, bool element);
    void TagOption(CPageTag& tag);
    void TagTree(CPageTag& tag);
    void TagSlider(CPageTag& tag);
    void TagTeletype(CPageTag& tag);
    void TagHidden(CPageTag& tag);
    void TagBody(CPageTag& tag);
    void TagGradient(CPageTag& tag);
    void TagScript(CPageTag& tag);
    void TagLet(CPageTag& tag);
    void TagHotkey(CPageTag& tag);
    void TagIf(CPageTag& tag);
    void TagElse(CPageTag& tag);
    void TagLink(CPageTag& tag);
    void TagInclude(CPageTag& tag);
    void TagBlock(CPageTag& tag);
    void TagList(CPageTag& tag);
    void TagBullet(CPageTag& tag);
    void TagStyle(CPageTag& tag);
    void TagProduct(CPageTag& tag);
    void TagTable(CPageTag& tag);
    void TagRow(CPageTag& tag);
    void TagCell(CPageTag& tag);
    void TagFrame(CPageTag& tag);
    void TagTabs(CPageTag& tag);

private:
    bool Dispatch(CPageTag& tag);
    bool DispatchBlocks(CPageTag& tag);
    void ReadTagAt();
    bool ReadWord();
    bool ReadCharacter();
    void DecodeEntity(CString& word);
};

// Numbers of attributes: leading integers and reals, anything else 0.
int32_t AttributeInt(const char* text);
double AttributeReal(const char* text);
bool StartsWithNoCase(const char* text, const char* prefix);
// The page's background gradients (its "gradient_array" property), or null while it has none.
CArray* PageGradients(CHTML* page);
// The product names.
extern const char kProductName[];
extern const char kProductNick[];

// Hot keys of all pages.
const char* GetHotkey(const char* name);
