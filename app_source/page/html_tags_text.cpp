// Tags that shape text and blocks, set page properties, choose branches (IF, ELSE) and run scripts
// (SCRIPT, LET, INCLUDE, HOTKEY).

#include <algorithm>
#include <cstring>

#include "core/charset.h"
#include "core/registry.h"
#include "core/drawing.h"
#include "object/cycle_collector.h"
#include "object/object.h"
#include "orvo_core_error/orvo_core_error.h"
#include "page/html_color.h"
#include "page/font_pages.h"
#include "page/html_interpreter.h"
#include "page/items/item_pools.h"
#include "object/array.h"
#include "vector/gradient.h"
#include "page/page_pictures.h"
#include "script/compile.h"
#include "script/interpreter.h"
#include "object/script_context.h"
#include "script/statement_list.h"

namespace {

// Indexed by the digit of a heading tag: H1 gives size 8 and H6 gives size 2. Entry 0 only fills
// the slot below H1, because the range check in TagHeading keeps it from being read.
constexpr int32_t kHeadingSizes[7] = {0, 8, 7, 6, 5, 4, 2};

// Parallel lists: the name at index i belongs to the value at index i, so they have to change
// together. They are shared by the whole process, so hotkeys from different pages land in one
// table that TagHotkey fills and GetHotkey searches.
CStringList g_hotkeyNames;
CStringList g_hotkeyValues;
// File and line of the latest HOTKEY tag. Each later tag overwrites them, so they do not tell
// where an earlier hotkey was defined.
CString g_hotkeyFile;
int32_t g_hotkeyLine = 0;

// An unknown word leaves h untouched, so the block keeps the alignment it had before the attribute
// was read.
void ApplyAlign(const char* value, int32_t& h) {
    if (CompareNoCase(value, "CENTER") == 0) h = kAlignCenter;
    else if (CompareNoCase(value, "LEFT") == 0) h = kAlignLeft;
    else if (CompareNoCase(value, "RIGHT") == 0) h = kAlignRight;
}

// As with ApplyAlign, an unknown word changes nothing and the caller's vertical alignment stays in
// force.
void ApplyVAlign(const char* value, int32_t& v) {
    if (CompareNoCase(value, "TOP") == 0) v = kAlignTop;
    else if (CompareNoCase(value, "MIDDLE") == 0) v = kAlignMiddle;
    else if (CompareNoCase(value, "BOTTOM") == 0) v = kAlignBottom;
}

}  // namespace

// Returns null when no HOTKEY tag has set this name. The text belongs to the shared value list, so
// the caller must not free it.
const char* GetHotkey(const char* name) {
    int32_t i = FindAttribute(g_hotkeyNames, name);
    return i < 0 ? nullptr : g_hotkeyValues.GetAt(i);
}

// ---- font tags ----

void CPageInterpreter::TagFontStyle(CPageTag& tag, int32_t which) {
    // There is no push or pop here: the current font is edited in place. A closing tag therefore
    // switches the style off instead of restoring an earlier one, so after two nested bold tags
    // the first closing tag already ends bold.
    uint8_t on = tag.closing ? 0 : 1;
    if (which == 0) Font()->bold = on;
    else if (which == 1) Font()->italic = on;
    else Font()->underline = on;
    // The copy has to be appended after the edit, or it would carry the old style.
    AppendFontCopy();
}

// The opening tag pushes a font and the closing tag pops it, so size and bold end with the
// heading. Both paths finish by appending a copy of whichever font is then current.
void CPageInterpreter::TagHeading(CPageTag& tag) {
    if (tag.closing) {
        PopFont();
    } else {
        PushFont();
        // The level is the second character of the tag name: for "H3" it is '3' - '0' = 3, which
        // selects size 6.
        int32_t digit = tag.name.data[1] - '0';
        // A character outside 1 to 6 leaves the font as it was pushed. The push has still
        // happened, so the closing tag's pop stays balanced.
        if (digit >= 1 && digit <= 6) {
            Font()->size = kHeadingSizes[digit];
            Font()->bold = 1;
        }
    }
    AppendFontCopy();
}

// Attributes are applied from left to right to the freshly pushed font, so a later one overrides
// an earlier one that sets the same field. The closing tag drops that font again.
void CPageInterpreter::TagFont(CPageTag& tag) {
    if (tag.closing) {
        PopFont();
        AppendFontCopy();
        return;
    }
    PushFont();
    CFontItem* f = Font();
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "SIZE") || tag.Is(i, "S")) {
            // A sign makes the size relative to the value the pushed font already holds: from size
            // 4, "+2" gives 6 and "-1" gives 3, while a plain "2" sets 2.
            if (v[0] == '+') f->size += AttributeInt(v + 1);
            else if (v[0] == '-') f->size -= AttributeInt(v + 1);
            else f->size = AttributeInt(v);
        } else if (tag.Is(i, "FACE")) {
            f->face = v;
        } else if (tag.Is(i, "HELP")) {
            // The face comes from the registry, with Verdana as the fallback, so the attribute's
            // own value is ignored.
            f->face = GetRegistryString("Options\\Fonts", "Help", "face", "Verdana");
        } else if (tag.Is(i, "CHARSET")) {
            f->charset = static_cast<uint8_t>(CharsetFromName(v));
        } else if (tag.Is(i, "HEIGHT")) {
            // The limits keep an extreme HEIGHT within 4 to 48: a value of 100 becomes 48 and a
            // value of 1 becomes 4.
            f->height = static_cast<float>(std::clamp(AttributeReal(v), 4.0, 48.0));
        } else if (tag.Is(i, "BOLD") || tag.Is(i, "B")) {
            f->bold = 1;
        } else if (tag.Is(i, "ITALIC") || tag.Is(i, "I")) {
            f->italic = 1;
        } else if (tag.Is(i, "TAG")) {
            // This and the next three cases are bare flags that pick a fixed text colour. They
            // leave linkColor alone, unlike COLOR below.
            f->color = 0x003C82;
        } else if (tag.Is(i, "ATT")) {
            f->color = 0x825000;
        } else if (tag.Is(i, "VAL")) {
            f->color = 0x640078;
        } else if (tag.Is(i, "JAVA")) {
            f->color = 0xAA0000;
        } else if (tag.Is(i, "COLOR") || tag.Is(i, "C")) {
            // Links take the text colour too, so ACOLOR has an effect only when it stands after
            // COLOR in the tag; placed before it, it is overwritten here.
            f->color = f->linkColor = ParseHTMLColor(v);
        } else if (tag.Is(i, "ACOLOR")) {
            f->linkColor = ParseHTMLColor(v);
        }
    }
    AppendFontCopy();
}

void CPageInterpreter::TagTeletype(CPageTag& tag) {
    if (tag.closing) {
        PopFont();
    } else {
        PushFont();
        // Only the face changes on the pushed font; size, weight and colour stay as the push left
        // them.
        Font()->face = "Courier";
    }
    AppendFontCopy();
}

// ---- alignment blocks ----

void CPageInterpreter::TagDiv(CPageTag& tag) {
    // The closing tag restores the outer alignment, then adds the wrap-on item whether or not the
    // opening tag carried NOWRAP, so wrapping cannot stay off past the division.
    if (tag.closing) {
        PopAlign();
        Structure(kItemWrapOn);
        Structure(kItemDivisionEnd);
        return;
    }
    // The push must come before the attributes are read, because ApplyAlign and ApplyVAlign write
    // straight into the interpreter's current hAlign and vAlign.
    PushAlign();
    for (int32_t i = 0; i < tag.Count(); i++) {
        if (tag.Is(i, "ALIGN")) ApplyAlign(tag.Value(i), hAlign);
        else if (tag.Is(i, "VALIGN")) ApplyVAlign(tag.Value(i), vAlign);
        else if (tag.Is(i, "NOWRAP")) Structure(kItemWrapOff);
        else if (tag.Is(i, "NOWIDTH")) Structure(kItemNoWidth);
    }
}

// Works through the alignment stack alone and adds no item to the page, so it starts no new line
// by itself here.
void CPageInterpreter::TagCenter(CPageTag& tag) {
    if (tag.closing) {
        PopAlign();
        return;
    }
    PushAlign();
    hAlign = kAlignCenter;
}

void CPageInterpreter::TagRule(CPageTag& tag) {
    // Vertical and horizontal rules share this handler. The vertical form takes a fixed width of 2
    // and returns before the attributes are looked at.
    if (CompareNoCase(tag.name.data, "VR") == 0) {
        Structure(kItemVerticalRule)->width = 2;
        return;
    }
    CLayoutItem* rule = Structure(kItemRule);
    rule->height = 2;
    // widthMode tells which width field counts: 2 uses widthPercent and 1 uses width. Without a
    // WIDTH attribute the rule spans 100 percent.
    rule->widthMode = 2;
    rule->widthPercent = 100;
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "SIZE")) {
            rule->height = AttributeInt(v);
        } else if (tag.Is(i, "CENTER")) {
            rule->hAlign = kAlignCenter;
        } else if (tag.Is(i, "WIDTH")) {
            size_t n = strlen(v);
            // The last character decides the unit: "50%" sets mode 2 with 50 percent, "300" sets
            // mode 1 with a width of 300. The length test keeps an empty value from being read one
            // place before its start.
            if (n > 0 && v[n - 1] == '%') {
                rule->widthMode = 2;
                // widthPercent is a single byte, so the number is limited to 0 to 255 before the
                // cast; otherwise 300 would wrap round to 44.
                rule->widthPercent = static_cast<uint8_t>(std::clamp(AttributeInt(v), 0, 255));
            } else {
                rule->widthMode = 1;
                rule->width = AttributeInt(v);
            }
        }
    }
}

// ---- breaks, paragraphs, lists, spacers ----

void CPageInterpreter::TagBlock(CPageTag& tag) {
    const CString& n = tag.name;
    if (CompareNoCase(n.data, "BR") == 0) {
        CLayoutItem* br = Structure(kItemBreak);
        const char* h = tag.Find("height");
        if (h != nullptr) {
            br->height = AttributeInt(h);
            // Mode 1 marks the height as given by the tag, so it is set only together with a
            // HEIGHT value.
            br->heightMode = 1;
        }
    } else if (CompareNoCase(n.data, "P") == 0) {
        if (tag.closing) {
            // Undoes the PushAlign of the opening tag. No item is added, so the closing tag makes
            // no extra paragraph gap.
            PopAlign();
            return;
        }
        CLayoutItem* p = Structure(kItemParagraph);
        PushAlign();
        for (int32_t i = 0; i < tag.Count(); i++) {
            if (tag.Is(i, "ALIGN")) ApplyAlign(tag.Value(i), hAlign);
            else if (tag.Is(i, "VALIGN")) ApplyVAlign(tag.Value(i), vAlign);
            else if (tag.Is(i, "height")) {
                p->height = AttributeInt(tag.Value(i));
                p->heightMode = 1;
            }
        }
    } else if (CompareNoCase(n.data, "BLOCKQUOTE") == 0 || CompareNoCase(n.data, "DIR") == 0 ||
               CompareNoCase(n.data, "ADDRESS") == 0) {
        // The items mirror each other: paragraph then indent on the way in, indent out then
        // paragraph on the way out. Both paragraph breaks therefore lie outside the indented part.
        if (tag.closing) {
            Structure(kItemIndentOut);
            Structure(kItemParagraph);
        } else {
            Structure(kItemParagraph);
            Structure(kItemIndentIn);
        }
    } else if (CompareNoCase(n.data, "SPACER") == 0) {
        // The spacer is created on its own and joined to the page at the end, so its alignment and
        // size are complete before AddChild and Append see it.
        CLayoutItem* s = NewStructureItem(kItemSpacer);
        s->hAlign = static_cast<uint8_t>(hAlign);
        s->vAlign = static_cast<uint8_t>(vAlign);
        for (int32_t i = 0; i < tag.Count(); i++) {
            if (tag.Is(i, "WIDTH")) {
                s->width = AttributeInt(tag.Value(i));
                s->widthMode = 1;
            } else if (tag.Is(i, "HEIGHT")) {
                s->height = AttributeInt(tag.Value(i));
                s->heightMode = 1;
            }
        }
        page->AddChild(s);
        page->Append(s);
    } else {  // UL, OL, Q
        // The current line is ended before the indent changes, for opening and closing tags alike,
        // so an indent does not begin in the middle of a line.
        Structure(kItemLineEnd);
        if (tag.closing) {
            Structure(kItemIndentOut);
        } else {
            CLayoutItem* in = Structure(kItemIndentIn);
            const char* w = tag.Find("WIDTH");
            if (w != nullptr) in->width = AttributeInt(w);
        }
    }
}

// The picture is settled first and the item is appended last. Of several picture attributes the
// last one wins; with none, the default chosen before the loop stays.
void CPageInterpreter::TagBullet(CPageTag& tag) {
    if (tag.closing) return;
    CPictureItem* bullet = NewPictureItem();
    bullet->hanging = 1;
    CUnit* picture = PagePicture(148);
    for (int32_t i = 0; i < tag.Count(); i++) {
        if (tag.Is(i, "RED")) {
            picture = PagePicture(147);
        } else if (tag.Is(i, "BLUE")) {
            picture = PagePicture(149);
        } else if (tag.Is(i, "SRC")) {
            CString name = "image:";
            name.Append(tag.Value(i));
            picture = LoadCachedPageUnit(page, name.data);
        } else if (tag.Is(i, "HSPACE")) {
            // hSpace is a signed byte, so the value is held to 0 to 127: 200 becomes 127 and a
            // negative number becomes 0.
            bullet->hSpace = static_cast<int8_t>(std::clamp(AttributeInt(tag.Value(i)), 0, 127));
        }
    }
    bullet->SetPicture(picture);
    // The line end goes in before the bullet, so each bullet starts on a line of its own.
    Structure(kItemLineEnd);
    page->Append(bullet);
}

void CPageInterpreter::TagStyle(CPageTag& tag) {
    // The first CLASS attribute names the class and may stand anywhere in the tag. Without one,
    // nothing is stored.
    int32_t at = -1;
    for (int32_t i = 0; i < tag.Count() && at < 0; i++)
        if (tag.Is(i, "CLASS")) at = i;
    if (at < 0) return;
    page->classNames.Add(tag.Value(at));
    // The two lists are handed to the page's vectors as raw pointers, so they must not be deleted
    // here.
    auto* names = new CStringList();
    auto* values = new CStringList();
    for (int32_t i = 0; i < tag.Count(); i++) {
        if (i == at) continue;
        names->Add(tag.Name(i));
        values->Add(tag.Value(i));
    }
    // Each class adds one entry to classNames and to both of these vectors, so one index reaches
    // the name, attribute names and values of a class. Adding to one without the others would
    // shift the later classes.
    page->classAttributeNames.push_back(names);
    page->classAttributeValues.push_back(values);
}

void CPageInterpreter::TagProduct(CPageTag& tag) {
    if (tag.closing) return;
    for (int32_t i = 0; i < tag.Count(); i++) {
        // Attributes other than NAME and NICK give null and are skipped. Words are added in
        // attribute order, so a tag with both writes both.
        const char* text = tag.Is(i, "NAME") ? kProductName : tag.Is(i, "NICK") ? kProductNick : nullptr;
        if (text != nullptr) AppendWord(text, static_cast<int32_t>(strlen(text)), false);
    }
}

// ---- page properties ----

void CPageInterpreter::TagTitle(CPageTag& tag) {
    if (tag.closing) return;
    // With a VALUE the title is the evaluated text and the cursor stays put. Otherwise the title
    // is gathered from the page source up to the closing tag.
    const char* value = tag.Find("VALUE");
    if (value != nullptr) {
        EvaluateText(value, page->title);
        return;
    }
    CString title;
    while (*cursor != 0 && CompareNoCaseN(cursor, "</TITLE>", 8) != 0) {
        const char* start = cursor;
        // Tags inside the title are stepped over, so "My <b>page</b>" becomes "My page". The test
        // for the end of the text comes first, so an unclosed tag stops there.
        if (*cursor == '<') {
            while (*cursor != 0 && *cursor != '>') cursor++;
            if (*cursor == '>') cursor++;
        } else {
            // Line breaks are counted but not copied, so words on two lines join without a space
            // unless the source has one.
            if (*cursor == '\n') page->lineCounter++;
            else if (*cursor != '\r') title += *cursor;
            cursor++;
        }
        EchoText(start, cursor);
    }
    const char* start = cursor;
    // 8 is the length of "</TITLE>". At the end of the text there is no tag to step over, and
    // moving on would leave the buffer.
    if (*cursor != 0) cursor += 8;
    EchoText(start, cursor);
    page->title = title;
}

void CPageInterpreter::TagBase(CPageTag& tag) {
    for (int32_t i = 0; i < tag.Count(); i++) {
        if (tag.Is(i, "HREF")) page->pageFileName = tag.Value(i);
        else if (tag.Is(i, "REGISTRY")) page->registryBase = tag.Value(i);
    }
}

// Applies the attributes in order to the page, the current font or the page item. Names that match
// nothing here are kept as attributes of the page item, where other code can look them up.
void CPageInterpreter::TagBody(CPageTag& tag) {
    if (tag.closing) return;
    CHTML* p = page;
    // File and line are recorded before the loop, because they belong to the page item that stores
    // the event scripts read below.
    p->pageItem.pageName = fileName;
    p->pageItem.sourceLine = p->lineCounter;
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "BGCOLOR")) {
            // Both the normal and the current background are set, so the two agree when the page
            // starts.
            p->normalBackground = p->background = ParseHTMLColor(v);
        } else if (tag.Is(i, "BACKGROUND")) {
            p->backgroundImage = "image:";
            p->backgroundImage.Append(v);
            p->backgroundMode = 1;
        } else if (tag.Is(i, "BGPROPERTIES")) {
            if (CompareNoCase(v, "FIXED") == 0) p->backgroundMode = 2;
            else if (CompareNoCase(v, "STRETCH") == 0) p->backgroundMode = 3;
        } else if (tag.Is(i, "TEXT")) {
            Font()->color = Font()->linkColor = ParseHTMLColor(v);
        } else if (tag.Is(i, "WIDTH")) {
            p->pageWidth = AttributeInt(v);
            // A negative width counts back from the screen size: -100 on a screen 1920 wide gives
            // 1820. HEIGHT works the same way.
            if (p->pageWidth < 0) p->pageWidth += ScreenWidth();
            p->hasPageWidth = true;
        } else if (tag.Is(i, "HEIGHT")) {
            p->pageHeight = AttributeInt(v);
            if (p->pageHeight < 0) p->pageHeight += ScreenHeight();
            p->hasPageHeight = true;
        } else if (tag.Is(i, "BORDERSTYLE")) {
            if (CompareNoCase(v, "NONE") == 0) {
                p->borderType = "plain";
                p->borderOn = false;
            } else if (CompareNoCase(v, "SUNKEN") == 0 || CompareNoCase(v, "RAISED") == 0 || CompareNoCase(v, "PLAIN") == 0) {
                p->borderType = v;
                // The style is compared without regard to case but stored in lower case, so
                // "SUNKEN" and "Sunken" both become "sunken". Other words leave the border
                // unchanged.
                p->borderType.MakeLower();
                p->borderOn = true;
            }
        } else if (tag.Is(i, "LEFTMARGIN")) {
            p->leftMargin = AttributeInt(v);
        } else if (tag.Is(i, "TOPMARGIN")) {
            p->topMargin = AttributeInt(v);
        } else if (tag.Is(i, "RIGHTMARGIN")) {
            p->rightMargin = AttributeInt(v);
        } else if (tag.Is(i, "BOTTOMMARGIN")) {
            p->bottomMargin = AttributeInt(v);
        } else if (tag.Is(i, "onLoad")) {
            p->pageItem.SetAttribute("onLoad", v);
            // onLoad is evaluated here while the page's scripts are not yet marked compiled, so a
            // later parse stores it without running it again. onParse below has no such test and
            // runs on each parse.
            if (!p->scriptsCompiled) Evaluate(v);
        } else if (tag.Is(i, "onParse")) {
            Evaluate(v);
        } else if (tag.Is(i, "center")) {
            p->centreOnLayout = true;
        } else if (tag.Is(i, "scrollable")) {
            p->hasScrollbars = true;
        } else if (tag.Is(i, "noscroll")) {
            p->hasScrollbars = false;
        } else if (tag.Is(i, "remember")) {
            p->rememberPlace = true;
        } else if (tag.Is(i, "nofocus")) {
            p->takesFocus = false;
        } else if (tag.Is(i, "deselect")) {
            // Turns the flag into an ordinary onclick script on the page item.
            p->pageItem.SetAttribute("onclick", "Application.deselectAll(),window.reparse()");
        } else if (tag.Is(i, "syntax")) {
            if (CompareNoCase(v, "java") == 0) p->colourMode = 3;
            else if (CompareNoCase(v, "html") == 0) p->colourMode = 1;
        } else {
            p->pageItem.SetAttribute(tag.Name(i), v);
        }
    }
    // TEXT may have changed the current font, so a copy is appended once the attributes are done.
    AppendFontCopy();
}

void CPageInterpreter::TagGradient(CPageTag& tag) {
    if (tag.closing) return;
    auto* gradient = new CGradient(true);
    // This reference keeps the gradient alive while it is set up; the release at the end gives it
    // back after the array has been handed the gradient.
    AddReference(gradient);
    int32_t stop = 0;  // the stop that the next COLOR fills and POS places
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "COLOR")) {
            gradient->SetStopColor(stop, ParseHTMLColor(v));
            // COLOR moves on to the next stop, so a POS must stand before the COLOR it belongs to.
            // In COLOR, POS, COLOR the first colour fills stop 0, POS places stop 1 and the second
            // colour fills stop 1.
            stop++;
        } else if (tag.Is(i, "POS")) {
            gradient->SetStopPosition(stop, strtod(v, nullptr));
        } else if (tag.Is(i, "WIDTH")) {
            // The field is 16 bits wide, so the number is limited to that range before the cast
            // instead of wrapping.
            gradient->width = static_cast<int16_t>(std::clamp(AttributeInt(v), -32768, 32767));
        } else if (tag.Is(i, "HEIGHT")) {
            gradient->height = static_cast<int16_t>(std::clamp(AttributeInt(v), -32768, 32767));
        } else if (tag.Is(i, "ANGLE")) {
            gradient->SetPropertyUnit("angle", NewNumberUnit(strtod(v, nullptr)), 0, nullptr);
        } else if (tag.Is(i, "DITHER")) {
            gradient->SetDitherEnable(true);
        }
    }
    // Build comes after the loop, when the stops, size and angle are known.
    gradient->Build();
    CArray* list = PageGradients(page);
    // The page's array is created with its first gradient. Later GRADIENT tags find it and add to
    // it, so the gradients keep the order of their tags.
    if (list == nullptr) {
        list = new CArray(true);
        AddReference(list);
        page->SetPropertyUnit("gradient_array", list, 0, nullptr);
        ReleaseReference(list);
    }
    list->AddUnit(gradient, -1, kItemParent);
    ReleaseReference(gradient);
}

void CPageInterpreter::TagHidden(CPageTag& tag) {
    if (tag.closing) return;
    if (CompareNoCase(tag.name.data, "DEBUG") == 0) {
        // The cursor is left on "</DEBUG>", so that closing tag comes back to this handler and is
        // dropped by the first test. COMMENT instead steps over its own closing tag.
        const char* start = cursor;
        while (*cursor != 0 && CompareNoCaseN(cursor, "</DEBUG>", 8) != 0) cursor++;
        // The skipping loop does not touch the line counter, so the lines passed over are added
        // here to keep later line numbers right.
        CountLines(start, cursor);
        return;
    }
    const char* start = cursor;
    while (*cursor != 0 && CompareNoCaseN(cursor, "</COMMENT>", 10) != 0) cursor++;
    if (*cursor != 0) cursor += 10;
    CountLines(start, cursor);
    EchoText(start, cursor);
}

// ---- conditions ----

void CPageInterpreter::TagIf(CPageTag& tag) {
    // Reached after a taken branch that had no ELSE; there is nothing left to skip.
    if (tag.closing) return;
    bool result = false;
    // Starts from the base set by a BASE tag; REGISTRYBASE replaces it for this one condition.
    CString base = page->registryBase;
    const char* registryName = nullptr;
    for (int32_t i = 0; i < tag.Count(); i++) {
        if (tag.Is(i, "VALUE")) {
            result = EvaluateTruth(tag.Value(i));
        } else if (tag.Is(i, "ADVANCED")) {
            CObject* bound = page->boundObject;
            if (bound != nullptr) {
                CUnit* v = bound->GetProperty("advanced", nullptr);
                // A bound object without this property makes the condition false. With no bound
                // object, the result of the earlier attributes stands.
                result = v != nullptr && v->AsBoolean(nullptr);
            }
        } else if (tag.Is(i, "REGISTRYBASE")) {
            base = tag.Value(i);
        } else if (tag.Is(i, "VORP")) {
            result = true;
        } else if (tag.Is(i, "REGISTRY")) {
            registryName = tag.Value(i);
        }
    }
    // Read after the loop, so REGISTRY and REGISTRYBASE may come in either order. The result so
    // far serves as the default for a missing entry.
    if (registryName != nullptr) result = GetRegistryNumber(base.data, nullptr, registryName, result ? 1 : 0) != 0;
    // When true, parsing goes on with the text after the tag; a later ELSE is then met by TagElse,
    // which skips the other branch.
    if (result) return;
    // Counts open IFs while the false branch is skipped. In "a<IF x>b<ELSE>c</IF>d<ELSE>e</IF>"
    // the inner IF raises it to 2, its ELSE is passed over, its end brings it back to 1, and the
    // second ELSE stops the scan just before "e".
    int32_t nesting = 1;
    const char* start = cursor;
    while (*cursor != 0) {
        if (CompareNoCaseN(cursor, "<IF ", 4) == 0) {
            nesting++;
            cursor += 4;
        } else if (CompareNoCaseN(cursor, "<ELSE", 5) == 0) {
            while (*cursor != 0 && *cursor != '>') cursor++;
            if (*cursor == '>') cursor++;
            // Only an ELSE at the outer level belongs to this condition. The cursor is already
            // past its tag, so TagElse is not called for it.
            if (nesting == 1) break;
        } else if (CompareNoCaseN(cursor, "</IF", 4) == 0) {
            nesting--;
            while (*cursor != 0 && *cursor != '>') cursor++;
            if (*cursor == '>') cursor++;
            if (nesting == 0) break;
        } else {
            cursor++;
        }
    }
    CountLines(start, cursor);
    EchoText(start, cursor);
}

// Runs when the branch before ELSE was taken, since TagIf steps past the ELSE itself when the
// condition is false. It skips to the matching end tag, counting nested IFs; an inner ELSE needs
// no care because its text is skipped anyway.
void CPageInterpreter::TagElse(CPageTag&) {
    int32_t nesting = 1;
    const char* start = cursor;
    while (*cursor != 0) {
        if (CompareNoCaseN(cursor, "<IF ", 4) == 0) {
            nesting++;
            cursor += 4;
        } else if (CompareNoCaseN(cursor, "</IF>", 5) == 0) {
            cursor += 5;
            if (--nesting == 0) break;
        } else {
            cursor++;
        }
    }
    CountLines(start, cursor);
    EchoText(start, cursor);
}

// ---- scripts ----

void CPageInterpreter::TagScript(CPageTag& tag) {
    if (tag.closing) return;
    CHTML* p = page;
    const char* src = tag.Find("src");
    const char* id = tag.Find("id");
    // Scripts run on the first pass, before the page is marked compiled. A script with an id not
    // seen before runs even later, and the id is recorded so that it gets this exception once.
    bool allowed = !p->scriptsCompiled;
    if (id != nullptr && p->compiledScripts.Find(id) < 0) {
        p->compiledScripts.Add(id);
        allowed = true;
    }
    if (src != nullptr) {
        if (allowed && p->pageScript != nullptr) CompileFile(p->pageScript, src, 1);
        return;
    }
    if (!allowed) {
        while (*cursor != 0 && CompareNoCaseN(cursor, "</SCRIPT>", 9) != 0) cursor++;
        // 9 is the length of "</SCRIPT>"; at the end of the text the cursor must stay where it is.
        if (*cursor != 0) cursor += 9;
        return;
    }
    // Taken before the cursor moves, so the compiler gets the line where the script text begins.
    int32_t firstLine = p->lineCounter;
    const char* start = cursor;
    bool found = SkipTo("</SCRIPT>", true);
    CString code;
    code.AppendBytes(static_cast<int32_t>(cursor - start), start);
    if (found) {
        EchoText(cursor, cursor + 9);
        cursor += 9;
    } else {
        ReportError("</SCRIPT> tag not found");
    }
    code.ReplaceAll("<n>", "");
    code.ReplaceAll("</n>", "");
    CActionScript* script = p->pageScript;
    if (script == nullptr) return;
    CScriptRuntime& runtime = script->Runtime();
    // Both counts are taken before compiling. The new statements go after those already there, so
    // lowering starts at the old compiled count and execution at the old lowered count, and
    // earlier scripts are not run again.
    int32_t lowered = runtime.statements.loweredStatements.Count();
    int32_t compiled = runtime.statements.statements.Count();
    CScriptContext ctx;
    ctx.object = script;
    ctx.file = fileName;
    ctx.PushObject(script);
    int32_t line = firstLine;
    bool ok = CompileSource(script, code.data, line, 1, 0, &ctx);
    // The object is popped before the result is tested, so push and pop stay paired when compiling
    // fails.
    ctx.PopObject();
    if (!ok) return;
    if (!LowerStatements(script, nullptr, compiled, -1, 1, script, &ctx)) return;
    // The hold lives to the end of the function and so covers the whole run of the block.
    CycleCollectionHold hold;
    ExecuteBlock(script, &runtime.statements, lowered, script, 0, kEnclosingNone, nullptr, &ctx);
}

void CPageInterpreter::TagLet(CPageTag& tag) {
    if (tag.closing) return;
    // Several VALUE attributes are evaluated from left to right and their results are dropped; the
    // tag works through side effects.
    for (int32_t i = 0; i < tag.Count(); i++)
        if (tag.Is(i, "VALUE")) Evaluate(tag.Value(i));
}

void CPageInterpreter::TagHotkey(CPageTag& tag) {
    if (tag.closing) return;
    g_hotkeyFile = fileName;
    g_hotkeyLine = page->lineCounter;
    // Here the attribute name is the key and its value the action, so one tag can define several
    // hotkeys.
    for (int32_t i = 0; i < tag.Count(); i++) SetAttributeIn(g_hotkeyNames, g_hotkeyValues, tag.Name(i), tag.Value(i));
}

void CPageInterpreter::TagInclude(CPageTag& tag) {
    CHTML* p = page;
    // OBJECT may rebind the page for the included text. The old binding is put back at the end,
    // whether or not the text ran.
    CObject* savedBound = p->boundObject;
    CString text;
    CString src;
    bool haveText = false;
    bool haveSrc = false;
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "VALUE")) {
            EvaluateText(v, text);
            haveText = true;
        } else if (tag.Is(i, "SRC")) {
            src = v;
            haveSrc = true;
        } else if (tag.Is(i, "OBJECT")) {
            CUnit* value = Evaluate(v);
            if (value != nullptr && value->IsObject()) p->boundObject = static_cast<CObject*>(value);
        } else if (tag.Is(i, "FONTS") || tag.Is(i, "VECTORFONTS")) {
            AppendFontOptions(p, tag.Is(i, "VECTORFONTS"));
        } else if (tag.Is(i, "CHARMAP")) {
            AppendCharacterGrid(p, v);
        } else if (tag.Is(i, "productName")) {
            AppendWord(kProductName, static_cast<int32_t>(strlen(kProductName)), false);
        }
    }
    const char* name = "";
    // VALUE takes precedence: SRC is loaded only when no VALUE was given. A failed load leaves
    // haveText false and nothing is interpreted.
    if (!haveText && haveSrc) {
        haveText = text.LoadPage(src.data);
        name = src.data;
    }
    if (haveText && text.length > 0) {
        if (p->includeDepth >= kMaxIncludeDepth) {
            // The flag limits the report to one, since a page that includes itself could reach the
            // limit many times.
            if (!p->includeReported) {
                p->includeReported = true;
                CString message = "INCLUDE nested too deeply: ";
                message.Append(haveSrc ? src.data : text.data);
                ReportError(message.data);
            }
        } else {
            p->includeDepth++;
            // The nested interpreter works on the same page, so its items join the enclosing page.
            // It begins with the page's default horizontal alignment but takes over the current
            // vertical one.
            CPageInterpreter inner(p, name, lastPart, depth, vAlign);
            inner.hAlign = p->defaultAlign;
            inner.tabControl = nullptr;
            bool ok = inner.Run(text.data);
            p->includeDepth--;
            // A failure inside is passed outward, while the depth has already been lowered again
            // for the includes that follow.
            if (!ok) failed = true;
        }
    }
    p->boundObject = savedBound;
}
