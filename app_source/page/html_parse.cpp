// The page parse: CHTML::Parse and the interpreter's walk over the text, with the reading modes,
// words, entities, UTF-8 under multibyte character sets and the tag dispatch.

#include <cctype>
#include <memory>
#include <string>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "core/charset.h"
#include "core/markup.h"
#include "object/array.h"
#include "page/html_interpreter.h"
#include "page/items/item_pools.h"
#include "page/page_pictures.h"

// Turns the page's source text into the ordered list of layout items that the layout code measures
// and places. Parse resets the page's state, sets the starting font and alignment, and hands the
// text to a CPageInterpreter, whose Run moves one shared cursor and picks a reader by the bits of
// readMode: tags, whole words or single characters. A tag is read into a reused record, completed
// with the attributes of its class and dispatched by name; its handler may change the font,
// alignment or reading mode for what follows. Items are appended as the text is read, so Parse
// must close open tables and add the end item last.
const char kProductName[] = "Vorpmotion";
const char kProductNick[] = "VORP";

// Reads leading digits and ignores what follows, so "40px" gives 40; a missing attribute and text
// without a number both give 0.
int32_t AttributeInt(const char* text) { return text == nullptr ? 0 : static_cast<int32_t>(strtol(text, nullptr, 10)); }

double AttributeReal(const char* text) { return text == nullptr ? 0 : strtod(text, nullptr); }

bool StartsWithNoCase(const char* text, const char* prefix) {
    return text != nullptr && CompareNoCaseN(text, prefix, strlen(prefix)) == 0;
}

bool CPageTag::Is(int32_t i, const char* name) const {
    const char* n = names.GetAt(i);
    return n != nullptr && CompareNoCase(n, name) == 0;
}

// Scans to the end without stopping at a match, so the last of several equal names wins.
// Attributes that ReadTagAt appends from a class therefore override the tag's own. Null means the
// tag has no such attribute.
const char* CPageTag::Find(const char* name) const {
    const char* found = nullptr;
    for (int32_t i = 0; i < Count(); i++)
        if (Is(i, name)) found = Value(i);
    return found;
}

namespace {

// A text property of the page ("horz_align", "vert_align"), or "".
const char* TextProperty(CHTML* page, const char* name) {
    // An absent property and one that is not a string both give "", so callers can compare the
    // result without a null test.
    int32_t i = page->FindProperty(name);
    if (i < 0) return "";
    CUnit* value = page->PropertyValue(i);
    return value != nullptr && value->IsString() ? value->AsText(nullptr) : "";
}

// Decodes the checked UTF-8 of one word into UTF-16 units; a 4-byte sequence becomes a surrogate pair.
void AppendUtf8Units(CWideString& out, const char* bytes, int32_t n) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < n;) {
        uint32_t c = p[i];
        // The size comes from the lead byte alone, which is why the bytes must have been checked
        // before. For E2 82 AC the size is 3 and the bits join to 0x2000 | 0x80 | 0x2C = 0x20AC.
        int32_t size = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the word is dropped instead of reading past n.
        if (i + size > n) break;
        if (size == 2) c = (c & 0x1F) << 6 | (p[i + 1] & 0x3F);
        else if (size == 3) c = (c & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
        else if (size == 4) c = (c & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
        if (c >= 0x10000) {
            // For 0x1F600 the rest is 0xF600: its upper part 0x3D gives 0xD83D and its low ten
            // bits 0x200 give 0xDE00.
            c -= 0x10000;
            out.AppendChar(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.AppendChar(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.AppendChar(static_cast<char16_t>(c));
        }
        i += size;
    }
}

}  // namespace

// Null when the page has no gradient_array or it holds something other than an array, so callers
// must test the result. The array still belongs to the page.
CArray* PageGradients(CHTML* page) {
    int32_t i = page->FindProperty("gradient_array");
    CUnit* value = i < 0 ? nullptr : page->PropertyValue(i);
    return value != nullptr && value->IsObject() && value->IsArray() ? static_cast<CArray*>(value) : nullptr;
}

// A scriptOverride replaces pageScript during this parse and the old one is put back at the end.
// When the result is false the items read so far stay, open tables are still closed, and the end
// item is still added.
bool CHTML::Parse(CHTMLScript* scriptOverride) {
    ClearItems();
    // GRADIENT tags fill the list again.
    if (CArray* gradients = PageGradients(this)) gradients->ClearArray(1);
    lineCounter = 0;
    currentItem = nullptr;
    // The low bits of the page flags double as the starting reading mode: Run tests bit 1 for
    // whole words and bit 2 for taking '<' as plain text.
    readMode = static_cast<int32_t>(pageFlags);
    backgroundMode = 0;
    const char* horz = TextProperty(this, "horz_align");
    defaultAlign = CompareNoCase(horz, "center") == 0 ? kAlignCenter : CompareNoCase(horz, "right") == 0 ? kAlignRight : kAlignLeft;
    CHTMLScript* savedScript = pageScript;
    if (scriptOverride != nullptr) pageScript = scriptOverride;
    SetPageFont();
    pageItem.Reset();
    // Two copies of the base font: this one is the running state, which tags replace and which is
    // released below; the next goes into the item list, so that text has a font item before it.
    fontState = NewFontItem(&baseFont);
    Append(NewFontItem(&baseFont));
    includeReported = false;
    int32_t lastPart = 0;
    int32_t depth = 0;
    const char* vert = TextProperty(this, "vert_align");
    int32_t vAlign = CompareNoCase(vert, "top") == 0 ? kAlignTop : CompareNoCase(vert, "middle") == 0 ? kAlignMiddle : kAlignBottom;
    bool ok = InterpretTags(sourceText.data, pageFileName.data, lastPart, depth, vAlign);
    // Closes the tables the text left open, innermost first; lastPart tells how far into its table
    // the parse had come. With depth 2 and an open row, the first round ends the row and table;
    // lastPart then becomes a cell, because the inner table stood in one, and the second round
    // ends cell, row and table.
    while (depth > 0) {
        if (lastPart == kItemCell) {
            Append(NewStructureItem(kItemCellEnd));
            Append(NewStructureItem(kItemRowEnd));
            Append(NewStructureItem(kItemTableEnd));
            lastPart = kItemCell;
        } else if (lastPart == kItemRow) {
            Append(NewStructureItem(kItemRowEnd));
            Append(NewStructureItem(kItemTableEnd));
            lastPart = kItemCell;
        } else if (lastPart == kItemTable) {
            Append(NewStructureItem(kItemTableEnd));
            lastPart = kItemCell;
        }
        depth--;
    }
    // The class names and the two vectors are parallel, with one index per class, so they have to
    // be emptied together. The vectors hold raw pointers, hence the deletes before clear().
    classNames.Clear();
    for (CStringList* list : classAttributeNames) delete list;
    for (CStringList* list : classAttributeValues) delete list;
    classAttributeNames.clear();
    classAttributeValues.clear();
    Append(NewStructureItem(kItemEnd));
    // The caret rests on the end item just appended, unless the page is editable and has an
    // earlier item that can take it.
    caret = static_cast<int32_t>(items.size()) - 1;
    if (pageFlags & kPageEditable) {
        for (size_t i = 0; i < items.size(); i++)
            if (items[i]->IsTextOrEnd()) {
                caret = static_cast<int32_t>(i);
                break;
            }
    }
    // The running font is not in the item list, so nothing else would release it.
    ReleaseLayoutItem(fontState);
    fontState = nullptr;
    currentItem = nullptr;
    pageScript = savedScript;
    scriptsCompiled = true;
    // 1 stands for parsed but not yet measured: the preferred-size methods parse first when they
    // find 0, and MeasureText sets 2.
    parseState = 1;
    return ok;
}

// lastPart and depth are references because their values must outlive the interpreter: Parse uses
// them to close open tables. Null text is read as an empty page.
bool CHTML::InterpretTags(const char* text, const char* fileName, int32_t& lastPart, int32_t& depth, int32_t vAlign) {
    CPageInterpreter interpreter(this, fileName != nullptr ? fileName : "", lastPart, depth, vAlign);
    return interpreter.Run(text != nullptr ? text : "");
}

// ---- the interpreter ----

namespace {

// One set of stacks per nested interpreter, kept for later parses. They are held by pointer
// because an outer interpreter keeps references into its set while a nested one may make this
// vector grow.
std::vector<std::unique_ptr<CInterpreterStacks>> g_stacks;
// The number of interpreters alive. AcquireStacks raises it and the destructor lowers it, so
// interpreters must end in the reverse order of their creation.
size_t g_stackLevel = 0;

CInterpreterStacks& AcquireStacks() {
    if (g_stackLevel >= g_stacks.size()) g_stacks.push_back(std::make_unique<CInterpreterStacks>());
    CInterpreterStacks& stacks = *g_stacks[g_stackLevel++];
    // A reused set is emptied here because the destructor clears the font stack but leaves the
    // other two as the last run left them.
    stacks.fonts.clear();
    stacks.aligns.clear();
    stacks.containers.clear();
    return stacks;
}

}  // namespace

// The three stack references point into stacks, so that member has to be initialised before them;
// members are initialised in the order of their declaration, not of this list.
CPageInterpreter::CPageInterpreter(CHTML* owner, const char* file, int32_t& part, int32_t& tableDepth, int32_t v)
    : page(owner), fileName(file), lastPart(part), depth(tableDepth), hAlign(owner->defaultAlign), vAlign(v),
      stacks(AcquireStacks()), fontStack(stacks.fonts), alignStack(stacks.aligns), containerStack(stacks.containers) {}

// Fonts still on the stack were saved by PushFont and not taken back, for example because a
// closing tag was missing. The current fontState is not among them; it stays with the page.
CPageInterpreter::~CPageInterpreter() {
    for (CFontItem* font : fontStack) ReleaseLayoutItem(font);
    fontStack.clear();
    g_stackLevel--;
}

// Each pass must move the cursor or set stopped or failed, or the loop would not end. A closing
// HTML tag sets stopped, which still counts as success; text after it is not read.
bool CPageInterpreter::Run(const char* text) {
    cursor = text;
    while (*cursor != 0 && !stopped && !failed) {
        if (*cursor == '<') {
            // Tested before the reading mode, so that this marker is still recognised while '<'
            // counts as plain text.
            if (page->fontKind == 8 && strncmp(cursor, "<~>", 3) == 0) {
                page->readMode = 1;
                cursor += 3;
                continue;
            }
            if (page->fontKind == 8 && strncmp(cursor, "</~>", 4) == 0) {
                // 10 has bit 2 set and bit 1 clear: from here the text is read character by
                // character and '<' is an ordinary character, until the next <~> sets 1 again.
                page->readMode = 10;
                cursor += 4;
                continue;
            }
            if (page->pageFlags & kPageFile) {
                if (CompareNoCaseN(cursor, "<SAMP>", 6) == 0) {
                    page->readMode = 2;
                    Structure(kItemSampStart);
                    cursor += 6;
                    continue;
                }
                if (CompareNoCaseN(cursor, "</SAMP>", 7) == 0) {
                    // Goes back to the page's own mode only if SAMP's mode is still in force; a
                    // mode set in between is kept.
                    if (page->readMode == 2) page->readMode = static_cast<int32_t>(page->pageFlags);
                    Structure(kItemSampEnd);
                    cursor += 7;
                    continue;
                }
            }
            if (!(page->readMode & 2)) {
                ReadTagAt();
                continue;
            }
            ReadCharacter();
            continue;
        }
        if (page->readMode & 1)
            ReadWord();
        else
            ReadCharacter();
    }
    return !failed;
}

CLayoutItem* CPageInterpreter::Structure(int32_t kind) { return page->Append(NewStructureItem(kind)); }

// The list gets a font item of its own, since the running font can be replaced or released later
// while the item must keep the font as it was here.
void CPageInterpreter::AppendFontCopy() { page->Append(NewFontItem(Font())); }

// The old state moves to the stack and a copy becomes current, so later changes touch the copy
// alone. No item is appended, so text changes its font only once a font item is added as well.
void CPageInterpreter::PushFont() {
    fontStack.push_back(page->fontState);
    page->fontState = NewFontItem(page->fontState);
}

void CPageInterpreter::PopFont() {
    // A closing tag without an opening one finds nothing to restore and leaves the font alone.
    if (fontStack.empty()) return;
    ReleaseLayoutItem(page->fontState);
    page->fontState = fontStack.back();
    fontStack.pop_back();
}

// Each level takes two entries, horizontal first; PopAlign must take them off in the reverse order
// and does nothing if a pair is missing.
void CPageInterpreter::PushAlign() {
    alignStack.push_back(hAlign);
    alignStack.push_back(vAlign);
}

void CPageInterpreter::PopAlign() {
    if (alignStack.size() < 2) return;
    vAlign = alignStack.back();
    alignStack.pop_back();
    hAlign = alignStack.back();
    alignStack.pop_back();
}

// Takes one UTF-8 character at p under a multibyte character set: its length in n, false for a
// byte that leads no complete, valid sequence (the parse then stops).
bool CPageInterpreter::ReadUtf8(const char*& p, int32_t& n) {
    // p is not moved; callers advance by n once the sequence is accepted.
    auto b = static_cast<uint8_t>(*p);
    n = Font()->CharacterLength(b);
    if (n == 0) return false;
    for (int32_t i = 1; i < n; i++) {
        auto c = static_cast<uint8_t>(p[i]);
        if ((c & 0xC0) != 0x80) return false;  // the terminator included: nothing is read past it
    }
    // Refuses values written longer than needed: E0 9F BF would be 0x7FF, which fits in two bytes.
    // The next test does the same below 0x10000 for F0, and for F4 refuses values above 0x10FFFF,
    // such as F4 90 80 80 = 0x110000.
    if (n == 3 && b == 0xE0 && static_cast<uint8_t>(p[1]) < 0xA0) return false;
    if (n == 4 && ((b == 0xF0 && static_cast<uint8_t>(p[1]) < 0x90) || (b == 0xF4 && static_cast<uint8_t>(p[1]) > 0x8F)))
        return false;
    return true;
}

namespace {

bool WordReadsAsUtf8(const char* bytes, int32_t n) {
    // Only a word with a lead byte of a multi-byte sequence can read as UTF-8; most words have none.
    bool lead = false;
    for (int32_t i = 0; i < n; i++) {
        auto b = static_cast<uint8_t>(bytes[i]);
        // The check below works on zero-terminated text, so a zero byte would hide whatever
        // follows it.
        if (b == 0) return false;
        // 0xC2 is the lowest lead byte in valid UTF-8; 0x80 to 0xBF are continuation bytes, and C0
        // and C1 could only begin overlong forms.
        lead = lead || b >= 0xC2;
    }
    if (!lead) return false;
    // The bytes may lie in the middle of the page text, so they are copied to get a terminator
    // right after n.
    std::string word(bytes, static_cast<size_t>(n));
    return TextReadsAsUtf8(word.c_str(), 0);
}

}  // namespace

// The wide flag tells readers such as MeasureText which text to use. A multibyte set fills the
// UTF-16 text and keeps the bytes too in word mode; a single-byte set does both for a word that
// reads as UTF-8, and otherwise stores the bytes alone. wideText is appended to, so it must start
// out empty.
void CPageInterpreter::SetCharText(CCharItem* item, const char* bytes, int32_t n) {
    if (Multibyte()) {
        item->wide = 1;
        AppendUtf8Units(item->wideText, bytes, n);
        if (page->readMode & 1) item->text.AssignBytes(n, bytes);
    } else if (page->utf8Words && WordReadsAsUtf8(bytes, n)) {
        item->wide = 1;
        AppendUtf8Units(item->wideText, bytes, n);
        item->text.AssignBytes(n, bytes);
    } else {
        item->text.AssignBytes(n, bytes);
    }
}

CCharItem* CPageInterpreter::AppendWord(const char* bytes, int32_t n, bool space) {
    CCharItem* item = NewCharacterItem();
    SetCharText(item, bytes, n);
    item->hAlign = static_cast<uint8_t>(hAlign);
    item->vAlign = static_cast<uint8_t>(vAlign);
    item->spaceAfter = space ? 1 : 0;
    page->Append(item);
    page->AddChild(item);
    return item;
}

// In source view a tag's own text is shown too, one item per byte. Control bytes other than tab
// and line feed are dropped, so CR LF gives one newline item.
void CPageInterpreter::EchoText(const char* from, const char* to) {
    if (!(page->readMode & kPageSourceView)) return;
    for (const char* p = from; p < to && *p != 0; p++) {
        auto c = static_cast<uint8_t>(*p);
        if (c == '\t')
            Structure(kItemTab);
        else if (c == '\n')
            Structure(kItemNewline);
        else if (c >= 32) {
            CCharItem* item = NewCharacterItem();
            item->text.AssignBytes(1, p);
            item->hAlign = static_cast<uint8_t>(hAlign);
            item->vAlign = static_cast<uint8_t>(vAlign);
            page->Append(item);
        }
    }
}

// Text that is jumped over must still count its lines, because buttons store lineCounter as their
// source line.
void CPageInterpreter::CountLines(const char* from, const char* to) {
    for (const char* p = from; p < to && *p != 0; p++)
        if (*p == '\n') page->lineCounter++;
}

// Leaves the cursor on the closing text, not behind it, so the caller still has to read or skip
// it. False means the text ended first.
bool CPageInterpreter::SkipTo(const char* closing, bool echo) {
    const char* start = cursor;
    size_t n = strlen(closing);
    while (*cursor != 0 && CompareNoCaseN(cursor, closing, n) != 0) cursor++;
    CountLines(start, cursor);
    if (echo) EchoText(start, cursor);
    return *cursor != 0;
}

CUnit* CPageInterpreter::Evaluate(const char* text) {
    if (text == nullptr || text[0] == 0) return nullptr;
    return page->EvaluateWith(text, page->boundObject);
}

// Empty text and an expression without a result both count as false.
bool CPageInterpreter::EvaluateTruth(const char* text) {
    CUnit* value = Evaluate(text);
    bool truth = value != nullptr && value->AsBoolean(nullptr);
    return truth;
}

void CPageInterpreter::EvaluateText(const char* text, CString& out) {
    CUnit* value = Evaluate(text);
    out = value != nullptr ? value->AsText(nullptr) : "";
}

// Starts with the cursor on '&' and moves it at least one byte, so ReadWord cannot get stuck. A
// name found in neither table adds nothing to the word.
void CPageInterpreter::DecodeEntity(CString& word) {
    const char* p = cursor + 1;
    if (*p == '#') {
        p++;
        int32_t value = 0;
        bool digits = false;
        while (*p >= '0' && *p <= '9') {
            // The mask keeps value below 65536, so a long row of digits cannot overflow the next
            // multiplication.
            value = (value * 10 + (*p - '0')) & 0xFFFF;
            p++;
            digits = true;
        }
        // "&#65;" adds 'A'; "&#256;" has a low byte of 0 and adds nothing, which keeps zero bytes
        // out of the word.
        if (digits && (value & 0xFF) != 0) word += static_cast<char>(value & 0xFF);
    } else {
        const char* start = p;
        while (isalpha(static_cast<unsigned char>(*p))) p++;
        int32_t length = static_cast<int32_t>(p - start);
        int32_t picture = FindPictureEntity(start, length);
        if (picture >= 0) {
            CPictureItem* item = NewPictureItem();
            CUnit* unit = PictureEntityImage(picture);
            item->SetPicture(unit);
            item->hAlign = static_cast<uint8_t>(hAlign);
            item->vAlign = static_cast<uint8_t>(vAlign);
            page->Append(item);
            page->AddChild(item);
        } else {
            int32_t index = FindEntity(start, length);
            if (index >= 0) word += static_cast<char>(EntityByte(index));
        }
    }
    // The semicolon is optional and is swallowed if present.
    if (*p == ';') p++;
    cursor = p;
}

// Reads up to a blank or '<' and appends at most one word. The buffer is static and shared by
// nested interpreters, so its content means something within a single call only.
bool CPageInterpreter::ReadWord() {
    static CString word;
    word.Truncate(0);
    bool space = false;
    // A plain-text page's items are its text: line feeds and tabs stay items of their own there, so
    // its lines survive word mode (and the source rebuilt from the items keeps them).
    bool plain = (page->pageFlags & kPagePlainText) != 0;
    while (*cursor != 0 && *cursor != '<') {
        auto c = static_cast<uint8_t>(*cursor);
        if (plain && (c == '\n' || c == '\t' || c == '\r')) {
            if (c == '\r') {
                cursor++;
                continue;
            }
            if (word.length > 0) break;  // read again by the next call, after the word
            if (c == '\n') page->lineCounter++;
            cursor++;
            Structure(c == '\n' ? kItemNewline : kItemTab);
            return true;
        }
        if (c == ' ') {
            while (*cursor == ' ') cursor++;
            space = true;
            break;
        }
        if (c == '\t' || c == '\n' || c == '\r') {
            while (*cursor == '\t' || *cursor == '\n' || *cursor == '\r' || *cursor == ' ') {
                if (*cursor == '\n') page->lineCounter++;
                cursor++;
            }
            space = true;
            break;
        }
        // An entity does not end the word: "R&#38;D" becomes the one word "R&D".
        if (c == '&') {
            DecodeEntity(word);
            continue;
        }
        if (c >= 32) {
            int32_t n = 1;
            // A bad sequence ends the whole parse with failure, and the word gathered so far is
            // not appended.
            if (Multibyte() && !ReadUtf8(cursor, n)) {
                failed = true;
                return false;
            }
            word.AppendBytes(n, cursor);
            cursor += n;
            continue;
        }
        cursor++;
    }
    if (word.length > 0) {
        AppendWord(word.data, word.length, space);
    } else if (space) {
        // A blank with no word before it, as after a tag, goes to the last item that is not a
        // font. For a word, a font item and then " two", the first word gets spaceAfter; if the
        // item found is not a character, the blank is dropped.
        for (size_t i = page->items.size(); i-- > 0;) {
            CLayoutItem* item = page->items[i];
            if (item->GetKind() == kItemFont) continue;
            if (item->GetKind() == kItemChar) static_cast<CCharItem*>(item)->spaceAfter = 1;
            break;
        }
    }
    return true;
}

// Unlike ReadWord, keeps each blank as an item of its own, which preserves the spacing of the
// text.
bool CPageInterpreter::ReadCharacter() {
    auto c = static_cast<uint8_t>(*cursor);
    if (c == '\t') {
        Structure(kItemTab);
        cursor++;
        return true;
    }
    if (c == '\n') {
        Structure(kItemNewline);
        cursor++;
        return true;
    }
    if (c < 32) {
        cursor++;
        return true;
    }
    int32_t n = 1;
    if (Multibyte() && !ReadUtf8(cursor, n)) {
        failed = true;
        return false;
    }
    // Under a single-byte set a page that takes UTF-8 words keeps a UTF-8 sequence as one character.
    if (!Multibyte() && page->utf8Words && c >= 0xC2) {
        // For C3 A9 length is 2; the second byte is a continuation byte, so have reaches 2 and
        // both go into one item. The count stops at the terminator, which is no continuation byte.
        int32_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        int32_t have = 1;
        while (have < length && (static_cast<uint8_t>(cursor[have]) & 0xC0) == 0x80) have++;
        if (have == length && WordReadsAsUtf8(cursor, length)) n = length;
    }
    AppendWord(cursor, n, false);
    cursor += n;
    return true;
}

void CPageInterpreter::ReadTagAt() {
    const char* start = cursor;
    // One tag record per nesting level (INCLUDE texts and list pages read tags inside a tag), kept
    // for the next parse.
    static std::vector<std::unique_ptr<CPageTag>> tags;
    static size_t level = 0;
    // Held by pointer, so the reference below stays valid when a tag read inside this one makes
    // the vector grow.
    if (level >= tags.size()) tags.push_back(std::make_unique<CPageTag>());
    CPageTag& tag = *tags[level];
    // Lowers the level again on every way out, so the record returns to use when the outer tag is
    // done.
    struct Nesting {
        size_t& l;
        explicit Nesting(size_t& n) : l(n) { l++; }
        ~Nesting() { l--; }
    } nesting(level);
    ReadTag(cursor, tag.name, tag.names, tag.values);
    // Guards against an endless loop in Run should ReadTag not move the cursor.
    if (cursor == start) cursor++;
    const char* cls = tag.Find("class");
    // The class's attributes go behind the tag's own, so loops over the tag meet them last and
    // they win where a later value replaces an earlier one.
    if (cls != nullptr) {
        int32_t index = page->classNames.FindLast(cls);
        if (index >= 0) {
            CStringList& names = *page->classAttributeNames[static_cast<size_t>(index)];
            CStringList& values = *page->classAttributeValues[static_cast<size_t>(index)];
            for (int32_t i = 0; i < names.Count(); i++) {
                tag.names.Add(names.GetAt(i));
                tag.values.Add(values.GetAt(i));
            }
        }
    }
    // Must stand between reading and dispatch: the cursor is now behind the tag, and the echoed
    // source comes before the items the tag makes.
    EchoText(start, cursor);
    tag.closing = tag.name.length > 0 && tag.name.data[0] == '/';
    // "/B" becomes "B" with closing set, so opening and closing tags reach the same handler.
    if (tag.closing) tag.name.DeleteFirst(1);
    Dispatch(tag);
}

namespace {

bool NameIs(const CString& name, std::initializer_list<const char*> list) {
    for (const char* n : list)
        if (CompareNoCase(name.data, n) == 0) return true;
    return false;
}

}  // namespace

// The first matching name wins. Under source view the tags of DispatchBlocks are not acted on, so
// tables and line breaks show up as source text alone. False means no handler took the tag.
bool CPageInterpreter::Dispatch(CPageTag& tag) {
    const CString& n = tag.name;
    if (NameIs(n, {"IMG", "IMAGE"})) TagImage(tag);
    else if (NameIs(n, {"B", "STRONG"})) TagFontStyle(tag, 0);
    else if (NameIs(n, {"I", "CITE", "EM", "VAR"})) TagFontStyle(tag, 1);
    else if (NameIs(n, {"U"})) TagFontStyle(tag, 2);
    else if ((n.data[0] == 'H' || n.data[0] == 'h') && n.data[1] >= '0' && n.data[1] <= '9') TagHeading(tag);
    else if (NameIs(n, {"F", "FONT", "BASEFONT"})) TagFont(tag);
    else if (NameIs(n, {"DIV"})) TagDiv(tag);
    else if (NameIs(n, {"XP"})) flatButtons = tag.closing;
    else if (NameIs(n, {"CENTER"})) TagCenter(tag);
    else if (NameIs(n, {"HR", "VR"})) TagRule(tag);
    else if (NameIs(n, {"HTML"})) stopped = tag.closing;
    else if (NameIs(n, {"TITLE"})) TagTitle(tag);
    else if (NameIs(n, {"BASE"})) TagBase(tag);
    else if (NameIs(n, {"INPUT", "CHECKBOX", "TEXTBOX"})) TagInput(tag);
    else if (NameIs(n, {"SELECT"})) TagSelect(tag, false);
    else if (NameIs(n, {"ELEMENT"})) TagSelect(tag, true);
    else if (NameIs(n, {"OPTION"})) TagOption(tag);
    else if (NameIs(n, {"TREE"})) TagTree(tag);
    else if (NameIs(n, {"SLIDER"})) TagSlider(tag);
    else if (NameIs(n, {"TT", "CODE", "KBD"})) TagTeletype(tag);
    else if (NameIs(n, {"DEBUG", "COMMENT"})) TagHidden(tag);
    else if (NameIs(n, {"BODY"})) TagBody(tag);
    else if (NameIs(n, {"GRADIENT"})) TagGradient(tag);
    else if (NameIs(n, {"HOTKEY"})) TagHotkey(tag);
    else if (NameIs(n, {"SCRIPT"})) TagScript(tag);
    else if (NameIs(n, {"LET"})) TagLet(tag);
    else if (NameIs(n, {"IF"})) TagIf(tag);
    else if (NameIs(n, {"ELSE"})) TagElse(tag);
    else if (NameIs(n, {"A", "BUTTON"})) TagLink(tag);
    else if (NameIs(n, {"INCLUDE"})) TagInclude(tag);
    else if (page->readMode & kPageSourceView) return false;
    else return DispatchBlocks(tag);
    return true;
}

bool CPageInterpreter::DispatchBlocks(CPageTag& tag) {
    const CString& n = tag.name;
    if (NameIs(n, {"BR", "P", "BLOCKQUOTE", "DIR", "ADDRESS", "UL", "OL", "Q", "SPACER"})) TagBlock(tag);
    else if (NameIs(n, {"LI"})) TagBullet(tag);
    else if (NameIs(n, {"PRODUCT"})) TagProduct(tag);
    else if (NameIs(n, {"STYLE"})) TagStyle(tag);
    else if (NameIs(n, {"TABLE"})) TagTable(tag);
    else if (NameIs(n, {"TR"})) TagRow(tag);
    else if (NameIs(n, {"TD"})) TagCell(tag);
    else if (NameIs(n, {"RECTANGLE", "PROGRESS", "GROUPBOX"})) TagFrame(tag);
    else if (NameIs(n, {"TABCONTROL", "TABPAGE", "TABROW"})) TagTabs(tag);
    else return false;
    return true;
}
