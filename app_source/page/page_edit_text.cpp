// Finding and replacing text in editor pages, the syntax colouring of the page-source and script
// editors, reformatting, and saving a page's text.

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/code_string.h"
#include "core/paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "page/html.h"
#include "page/page_host.h"
#include "object/document_dialogs.h"
#include "platform/files.h"
#include "script/keyword_tables.h"

namespace {

// Searches and edits a page as a row of items: FindMatch joins neighbouring character items into a
// run of bytes, finds the text there and maps it back to item indexes, which FindText turns into a
// selection and ReplaceAllText into deletions and insertions. ColourSyntax makes one pass from the
// first item, carrying a Colouring record between the tag and script colourers, because the colour
// of an item depends on what came before it. Reformat replaces the source text and parses it
// again. SaveAs settles the file name and leaves the writing to SaveFile.
int32_t LastItemIndex(const CHTML* p) { return static_cast<int32_t>(p->items.size()) - 1; }

// The cast is needed because isalnum is undefined for negative values other than EOF, and a plain
// char above 127 may be negative.
bool IsWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One run of consecutive character items: its text and, per byte, the item the byte came from.
struct Run {
    std::string text;
    // Stays exactly as long as text, so a byte offset found in text can index it directly. An item
    // with several bytes appears once for each of them.
    std::vector<int32_t> owner;
    void Clear() {
        text.clear();
        owner.clear();
    }
};

// The first match of what in the run; its first and last byte offset.
bool SearchRun(const Run& run, const std::string& what, bool matchCase, bool wholeWord, size_t& at) {
    size_t n = what.size();
    // An empty search text never matches, which also keeps the callers' at + size - 1 from going
    // below the match.
    if (n == 0 || run.text.size() < n) return false;
    for (size_t i = 0; i + n <= run.text.size(); i++) {
        bool same = true;
        for (size_t k = 0; k < n && same; k++) {
            char a = run.text[i + k], b = what[k];
            same = matchCase ? a == b
                             : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }
        if (!same) continue;
        // Only bytes within the run count as neighbours, so either edge of the run passes as a
        // word boundary. Searching "cat" in "cats cat" rejects offset 0 because of the "s" and
        // accepts offset 5.
        if (wholeWord && ((i > 0 && IsWordByte(run.text[i - 1])) ||
                          (i + n < run.text.size() && IsWordByte(run.text[i + n]))))
            continue;
        at = i;
        return true;
    }
    return false;
}

}  // namespace

// ---- finding ----

bool CHTML::FindMatch(const char* what, bool matchCase, bool wholeWord, int32_t from, int32_t& start,
                      int32_t& end) {
    std::string needle(what != nullptr ? what : "");
    auto count = static_cast<int32_t>(items.size());
    if (needle.empty() || count == 0) return false;
    // Going past one full circle lets a match that begins before the starting item and reaches
    // beyond it still be found whole. With 10 items, a 3-byte text and a start at 4, the 15 steps
    // visit items 4 to 9 and then 0 to 8.
    int32_t steps = count + 2 + static_cast<int32_t>(needle.size());
    int32_t index = from < 0 || from >= count ? 0 : from;
    Run run;
    for (int32_t step = 0; step < steps; step++) {
        CLayoutItem* item = items[static_cast<size_t>(index)];
        bool isChar = item->GetKind() == kItemChar;
        if (isChar) {
            CString text;
            item->AppendText(text);
            for (int32_t k = 0; k < text.length; k++) {
                run.text += text.data[k];
                run.owner.push_back(index);
            }
        }
        // A run is searched only once it is complete, so that text spread over several items can
        // match. The last step has to search too, since a page of character items alone has
        // nothing to end the run.
        if (!isChar || step == steps - 1) {
            size_t at = 0;
            if (SearchRun(run, needle, matchCase, wholeWord, at)) {
                start = run.owner[at];
                // The end is exclusive: a match whose last byte came from item 7 gives 8. Both
                // results are left untouched when nothing is found.
                end = run.owner[at + needle.size() - 1] + 1;
                return true;
            }
            run.Clear();
        }
        index = index + 1 < count ? index + 1 : 0;
    }
    return false;
}

bool CHTML::FindText(const char* what, bool matchCase, bool wholeWord) {
    int32_t start = 0, end = 0;
    if (!FindMatch(what, matchCase, wholeWord, caret, start, end)) return false;
    ShowSelection(false, true);
    // The caret stands at the start of the match while scrolling, and only then moves to its end.
    // Leaving it at the end makes the next FindText continue behind this match.
    caret = start;
    ScrollToCaret(nullptr, nullptr, nullptr);
    anchor = start;
    caret = end;
    RefreshAfterEdit(false, false, true, true, true);
    return true;
}

void CHTML::ReplaceText(const char* replacement) {
    if (!hasSelection || selEnd <= selStart) return;
    ShowSelection(false, true);
    // Kept in a local so that the insertion point does not depend on what the deletion does to the
    // selection fields.
    int32_t at = selStart;
    DeleteRange(selStart, selEnd, true);
    caret = InsertPlainText(replacement != nullptr ? replacement : "", at, true);
    anchor = caret;
    selStart = selEnd = caret;
    virtualColumn = 0;
    RefreshAfterEdit(true, true, true, false, true);
}

void CHTML::ReplaceAllText(const char* what, const char* replacement, bool matchCase, bool wholeWord) {
    if (replacement == nullptr) replacement = "";
    ShowSelection(false, true);
    int32_t remembered = caret;
    caret = 0;
    int32_t previousEnd = -1;
    // Each search starts behind the text just inserted, so a replacement containing the searched
    // text is not replaced again. With one item per letter, changing "a" to "aa" in "a a" replaces
    // item 0, goes on from 2, replaces item 3 and goes on from 5; that is past the end, so the
    // search restarts at 0, finds a start below 5 and the loop ends.
    for (;;) {
        int32_t start = 0, end = 0;
        int32_t from = caret;
        if (!FindMatch(what, matchCase, wholeWord, from, start, end)) break;
        // A match before where the search started has wrapped around: every occurrence is done.
        if (start < from || (previousEnd >= 0 && end <= previousEnd)) break;
        int32_t before = static_cast<int32_t>(items.size());
        DeleteRange(start, end, true);
        int32_t after = InsertPlainText(replacement, start, true);
        int32_t difference = static_cast<int32_t>(items.size()) - before;
        // The user's caret moves along with the text before it: at 10, with items 2 to 5
        // (exclusive) replaced by a single item, the difference is -2 and it becomes 8. Matches
        // that end behind the caret do not move it.
        if (end <= remembered) remembered += difference;
        caret = after;
        previousEnd = after;
    }
    // The order of the two limits matters: an empty page has a last index of -1, which the second
    // one raises to 0.
    if (remembered > LastItemIndex(this)) remembered = LastItemIndex(this);
    if (remembered < 0) remembered = 0;
    caret = selStart = selEnd = anchor = remembered;
    virtualColumn = 0;
    RefreshAfterEdit(true, true, true, false, true);
}

// ---- syntax colouring ----

namespace {

// Going by the names, the lowest byte is red and the third is blue: kBrown has red 0x82, green
// 0x3C and no blue. kNoColour lies outside the 24 bits the colours use, so it cannot be mistaken
// for one.
constexpr uint32_t kBlack = 0x000000, kGreen = 0x008200, kBrown = 0x003C82, kDarkBlue = 0x825000,
                   kPurple = 0x640078, kDarkGreen = 0x204020, kBlue = 0xAA0000, kRed = 0x0000A0,
                   kNoColour = 0xFFFFFFFF;

// The colour of a script word by the word tables (a later match overrides an earlier one), or
// kNoColour. Editors colour the same few words again on every keystroke: the answers are kept.
uint32_t ScriptWordColour(const std::string& word) {
    static std::unordered_map<std::string, uint32_t> known;
    auto found = known.find(word);
    if (found != known.end()) return found->second;
    // Bounds the memory used by words typed over a long session. Emptying the table costs only new
    // lookups, as an answer depends on the word alone; words without a colour are kept as well.
    if (known.size() > 8192) known.clear();
    const char* w = word.c_str();
    uint32_t colour = kNoColour;
    if (IsStatementKeyword(w) || IsWordOperator(w) || IsReservedWord(w) || IsScopeSpecifier(w)) colour = kBlue;
    if (IsConstantName(w) || IsBuiltinFunction(w)) colour = kBrown;
    if (IsDirectiveWord(w)) colour = kRed;
    if (IsActionScriptClassName(w)) colour = kPurple;
    known.emplace(word, colour);
    return colour;
}

struct Colouring {
    Colouring(CHTML* p, int32_t m) : page(p), mode(m) {}
    CHTML* page;
    int32_t mode;
    // 0 is outside a tag, 1 in the tag name, 2 among attribute names and 3 in a value after "=".
    int32_t tagState = 0;
    bool opening = false;
    bool comment = false;
    bool inString = false;
    std::string word;
    // The items that supplied word, held so that they can be painted once the whole word is known.
    // They belong to the page, and the two lists are cleared together.
    std::vector<CLayoutItem*> wordItems;

    void Paint(uint32_t colour) {
        for (CLayoutItem* item : wordItems) item->SetColor(colour);
    }
    // Must run before the caller changes tagState, since the meaning of the word depends on the
    // state it was read in.
    void EndTagWord() {
        if (!word.empty()) {
            if (tagState == 1 && opening && !comment && CompareNoCase(word.c_str(), "SCRIPT") == 0) pendingScript = true;
            if (tagState == 1 && CompareNoCase(word.c_str(), "COMMENT") == 0) {
                Paint(kGreen);
                // An opening tag turns the comment state on and a closing one turns it off;
                // ColourSyntax then gives following character items green instead of black.
                comment = opening;
            }
            if (tagState == 2 && pendingScript && CompareNoCase(word.c_str(), "SRC") == 0) pendingScript = false;
        }
        word.clear();
        wordItems.clear();
    }
    void EndScriptWord() {
        if (!word.empty()) {
            uint32_t colour = ScriptWordColour(word);
            if (colour != kNoColour) Paint(colour);
        }
        word.clear();
        wordItems.clear();
    }
    // Set by an opening SCRIPT tag and withdrawn by a SRC attribute, so that only a tag without
    // SRC switches to script colouring at its ">".
    bool pendingScript = false;
};

char CharOf(const CCharItem* c) { return c->text.data != nullptr && c->text.length >= 1 ? c->text.data[0] : 0; }

char ItemChar(CLayoutItem* item) { return item->GetKind() == kItemChar ? CharOf(static_cast<CCharItem*>(item)) : 0; }

void ColourTagItem(Colouring& s, CLayoutItem* item, char c) {
    int32_t kind = item->GetKind();
    if (kind == kItemTab || c == ' ' || c == '\r') {
        s.EndTagWord();
        // White space ends a tag name or a value, so what follows is read as an attribute name.
        // Outside a tag the state stays 0.
        if (s.tagState == 1 || s.tagState == 3) s.tagState = 2;
        return;
    }
    if (kind != kItemChar) {
        s.EndTagWord();
        return;
    }
    // Only a slash directly after "<" marks a closing tag; once a name has begun, a slash merely
    // ends the word.
    if (c == '/' && s.tagState == 1 && s.word.empty()) {
        if (!s.comment) item->SetColor(kBrown);
        s.opening = false;
        return;
    }
    if (c == '<') {
        s.EndTagWord();
        if (!s.comment) item->SetColor(kBrown);
        s.tagState = 1;
        s.opening = true;
        s.pendingScript = false;
        return;
    }
    if (c == '>') {
        // The word has to end first: in a plain SCRIPT tag the name is still being collected when
        // ">" arrives, and only ending it sets pendingScript, which is tested below.
        s.EndTagWord();
        if (!s.comment) item->SetColor(kBrown);
        s.tagState = 0;
        if (s.pendingScript) s.mode = 3;
        s.pendingScript = false;
        return;
    }
    if (c == '=') {
        s.EndTagWord();
        if (s.tagState == 2) s.tagState = 3;
        return;
    }
    if (std::isalnum(static_cast<unsigned char>(c))) {
        s.word += c;
        s.wordItems.push_back(item);
        if (!s.comment) item->SetColor(s.tagState == 1 ? kBrown : s.tagState == 2 ? kDarkBlue : s.tagState == 3 ? kPurple : kBlack);
        return;
    }
    s.EndTagWord();
}

// Script text; returns the number of items consumed beyond this one.
int32_t ColourScriptItem(Colouring& s, int32_t i) {
    std::vector<CLayoutItem*>& items = s.page->items;
    CLayoutItem* item = items[static_cast<size_t>(i)];
    const bool isChar = item->GetKind() == kItemChar;
    auto* run = isChar ? static_cast<CCharItem*>(item) : nullptr;
    char c = isChar ? CharOf(run) : 0;
    // The next item's character matters only after a slash outside a string.
    char next = !s.inString && c == '/' && i + 1 < static_cast<int32_t>(items.size())
                    ? ItemChar(items[static_cast<size_t>(i + 1)])
                    : 0;
    if (!s.inString && c == '/' && next == '*') {
        s.EndScriptWord();
        int32_t k = i;
        for (; k < static_cast<int32_t>(items.size()); k++) {
            items[static_cast<size_t>(k)]->SetColor(kGreen);
            if (k > i + 1 && ItemChar(items[static_cast<size_t>(k)]) == '/' &&
                ItemChar(items[static_cast<size_t>(k - 1)]) == '*')
                break;
        }
        return k - i;
    }
    if (!s.inString && c == '/' && next == '/') {
        s.EndScriptWord();
        int32_t k = i;
        for (; k < static_cast<int32_t>(items.size()) && items[static_cast<size_t>(k)]->GetKind() != kItemNewline; k++)
            if (items[static_cast<size_t>(k)]->GetKind() == kItemChar) items[static_cast<size_t>(k)]->SetColor(kGreen);
        // The newline is left for the caller: with "//x" at item 5 and the newline at 8 this
        // returns 2, and the caller goes on at 8.
        return k - i - 1;
    }
    if (isChar) {
        const char* t = run->text.data;
        int32_t quotes = 0;
        // An item may hold more than one byte, so its quotes are counted: an odd number opens or
        // closes a string, an even number changes nothing.
        for (int32_t k = 0, length = run->text.length; k < length; k++) quotes += t[k] == '"';
        bool wasString = s.inString;
        if (quotes % 2 == 1) s.inString = !s.inString;
        // Testing the state before as well as after gives the closing quote the string colour too.
        if (wasString || s.inString) {
            item->SetColor(kDarkGreen);
            s.EndScriptWord();
            return 0;
        }
        // The brackets and the slash count as word bytes so that the nine bytes of the closing
        // SCRIPT tag can gather in word. When they match, colouring returns to tag mode outside
        // any tag.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '<' || c == '>' || c == '/' || c == '#') {
            s.word += c;
            s.wordItems.push_back(item);
            if (s.word.size() == 9 && CompareNoCase(s.word.c_str(), "</SCRIPT>") == 0) {
                s.Paint(kBrown);
                s.word.clear();
                s.wordItems.clear();
                s.mode = 1;
                s.tagState = 0;
            }
            return 0;
        }
    }
    s.EndScriptWord();
    return 0;
}

}  // namespace

void CHTML::ColourSyntax() {
    Colouring s(this, colourMode);
    auto count = static_cast<int32_t>(items.size());
    for (int32_t i = 0; i < count; i++) {
        CLayoutItem* item = items[static_cast<size_t>(i)];
        const bool isChar = item->GetKind() == kItemChar;
        // Starts from the base colour on each pass, which removes colours left from before an
        // edit. In modes other than 1 and 3 this is all that happens, and the characters end up
        // black.
        if (isChar) static_cast<CCharItem*>(item)->color = s.comment ? kGreen : kBlack;
        if (colourMode != 1 && colourMode != 3) continue;
        if (!isChar && !item->IsText()) continue;
        if (s.mode == 1 || s.tagState != 0) {
            ColourTagItem(s, item, isChar ? CharOf(static_cast<CCharItem*>(item)) : 0);
        } else if (s.mode == 3) {
            i += ColourScriptItem(s, i);
        }
    }
}

void CHTML::Reformat() {
    CString text(GetSourceText());
    text.FormatCode(kFormatIndent | kFormatBraces, "\t");
    sourceText = text;
    ResetState();
    Parse();
    // The selection is collapsed because positions are item indexes, and those from before the
    // parse need not fit the new items.
    anchor = selStart = selEnd = caret;
    MeasureText(true);
    DrawPagePlainText(this);
    SetModified(this);
}

// ---- saving ----

// The text goes to a temporary file in the same folder that then takes the file's name: a failed
// write leaves the old file as it was.
bool CHTML::SaveFile() {
    if (pageFileName.length == 0) {
        CString name(GetFileName());
        pageFileName = name;
    }
    if (pageFileName.length == 0) return false;
    const char* text = GetSourceText();
    CString path(pageFileName);
    std::string full(path.data);
    size_t slash = full.rfind('/');
    // For "pages/a.html" the folder part is "pages", and for a bare "a.html" it is ".". The
    // leading dot hides the temporary file in listings, and the trailing X letters are the place
    // mkstemp-style functions fill in to make the name unique.
    std::string temp = (slash == std::string::npos ? std::string(".") : full.substr(0, slash)) + "/." +
                       FileNameOf(path.data) + ".XXXXXX";
    CSysFileResult written = SysWriteFileAtomically(path.data, text, strlen(text), temp.c_str(), true);
    if (written.error != 0) {
        CString message(written.firstStep ? "Cannot create file: " : "Cannot write file: ");
        message.Append(path.data);
        message.Append(" ... ");
        message.Append(strerror(written.error));
        ReportError(message.data);
        return false;
    }
    // Cleared only after a successful write, so a page that could not be saved still counts as
    // modified.
    modified = 0;
    return true;
}

bool CHTML::SaveAs() {
    static const char* const kDescriptions[] = {"HTML", "HTML", "Text", "Script", ""};
    static const char* const kExtensions[] = {"html", "html", "txt", "", ""};
    // Keeps the index within the five entries of both tables, which must stay in step: a mode of 7
    // falls back to 2, "Text" with "txt".
    int32_t mode = colourMode >= 0 && colourMode <= 4 ? colourMode : 2;
    const char* answer = SaveFileDialog("Save", GetFileName(), kDescriptions[mode], kExtensions[mode]);
    if (answer == nullptr || answer[0] == 0) return false;
    CString chosen(answer);
    SetFileName(chosen.data, 0);
    // SaveFile writes to pageFileName, so it has to be set first. The owner window and the edited
    // unit take the new name only once the write has succeeded.
    pageFileName = chosen;
    if (!SaveFile()) return false;
    if (ownerWindow != nullptr) ownerWindow->SetFileName(pageFileName.data, 0);
    if (editedUnit != nullptr) editedUnit->SetFileName(pageFileName.data, 0);
    return true;
}
