// libFuzzer target: outside bytes drive an editor page (plain text, editable, editor menu) with page
// source, plain or script colouring: typed characters, keys with Shift and Ctrl, clicks and drags,
// pastes of 8-bit and UTF-16 text, undo, redo, find, replace all and reformatting. After every step the
// item list ends with the end item and the caret and the selection lie in it; at the end, undoing
// every edit gives back the text the history started from.
//
// Input layout: byte 0 chooses the page (bits 0-1 the colouring mode 0, 1 or 3; bit 2 single-line;
// bit 3 virtual space); the starting text runs up to the first zero byte; then one step per opcode
// byte, each followed by its operands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/type_registry.h"
#include "page/html.h"
#include "platform/clipboard.h"
#include "platform/input_state.h"
#include "script/builtins.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Text() {
        size_t n = Byte() % 24;
        std::string out;
        for (size_t i = 0; i < n && More(); i++) out += static_cast<char>(Byte());
        return out;
    }
};

void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    fprintf(stderr, "page_edit_fuzz: check at line %d failed\n", line);
    __builtin_trap();
}

void CheckInvariants(CHTML* page) {
    Check(!page->items.empty());
    auto last = static_cast<int32_t>(page->items.size()) - 1;
    Check(page->items.back()->GetKind() == kItemEnd);
    Check(page->caret >= 0 && page->caret <= last);
    if (page->hasSelection) Check(page->selStart >= 0 && page->selStart <= page->selEnd && page->selEnd <= last + 1);
}

constexpr uint32_t kKeys[] = {8, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2D, 0x2E, 0xDD, 'V', 'Z', 'A', 'X', 'C'};

void Step(CHTML* page, Reader& in, std::string& start) {
    uint8_t op = in.Byte() % 14;
    switch (op) {
    case 0: {
        uint8_t c = in.Byte();
        page->OnChar(c == 0 ? '\r' : c == 1 ? '\t' : c, false);
        break;
    }
    case 1: {
        uint32_t key = kKeys[in.Byte() % (sizeof kKeys / sizeof kKeys[0])];
        uint8_t mods = in.Byte();
        SetModifierKeys(mods & 1, (mods & 2) != 0);
        page->OnKeyDown(key, 0);
        SetModifierKeys(false, false);
        break;
    }
    case 2: {
        int32_t x = in.Byte() * 3, y = in.Byte();
        uint8_t mods = in.Byte();
        SetModifierKeys(mods & 1, false);
        page->OnMouseButton(nullptr, x, y, 2, 0);
        page->OnMouseButton(nullptr, x, y, 1, 0);
        SetModifierKeys(false, false);
        break;
    }
    case 3: {
        int32_t x1 = in.Byte() * 3, y1 = in.Byte(), x2 = in.Byte() * 3, y2 = in.Byte();
        int32_t cursor = 0;
        page->OnMouseButton(nullptr, x1, y1, 2, 0);
        page->OnMouseMove(&cursor, x2, y2, 1, 0);
        page->OnMouseButton(nullptr, x2, y2, 1, 0);
        break;
    }
    case 4: {
        // A paste of 8-bit text: the selection goes, the text comes in recorded.
        std::string text = in.Text();
        if (page->hasSelection && page->selEnd > page->selStart) page->DeleteSelection();
        page->InsertPlainText(text.c_str(), -1, true);
        page->RefreshAfterEdit(true, true, true, false, true);
        break;
    }
    case 5: {
        std::u16string units;
        size_t n = in.Byte() % 12;
        for (size_t i = 0; i < n && in.More(); i++) units += static_cast<char16_t>(in.Byte() << 8 | in.Byte());
        page->InsertWideText(-1, units.data(), static_cast<int32_t>(units.size()), true);
        page->RefreshAfterEdit(true, true, true, false, true);
        break;
    }
    case 6: page->Undo(); break;
    case 7: page->Redo(); break;
    case 8: {
        std::string what = in.Text();
        uint8_t flags = in.Byte();
        page->FindText(what.c_str(), flags & 1, (flags & 2) != 0);
        break;
    }
    case 9: {
        std::string what = in.Text(), with = in.Text();
        uint8_t flags = in.Byte();
        page->ReplaceAllText(what.c_str(), with.c_str(), flags & 1, (flags & 2) != 0);
        break;
    }
    case 10:
        // Reformatting starts a new history from the reformatted text.
        page->Reformat();
        start = page->CollectItemText();
        break;
    case 11: page->SelectAll(); break;
    case 12: page->DeleteSelection(); break;
    default: {
        std::string with = in.Text();
        page->ReplaceText(with.c_str());
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kScratchFolders | fuzz::kAllLayers | fuzz::kScripts | fuzz::kRegistryClassNames, [] {
        GetBuiltinServices().openAddress = [](const char*) { return true; };
    });
    if (size < 1 || size > 4096) return 0;
    uint8_t choice = data[0];
    const auto* end = static_cast<const uint8_t*>(memchr(data + 1, 0, size - 1));
    size_t textEnd = end != nullptr ? static_cast<size_t>(end - data) : size;
    std::string text(reinterpret_cast<const char*>(data + 1), textEnd - 1);

    CHTML* page = new CHTML(1);
    AddReference(page);
    static const int32_t kModes[] = {0, 1, 3, 3};
    page->pageFlags = kPagePlainText | kPageEditable | kPageEditorMenu;
    page->colourMode = kModes[choice & 3];
    page->multiline = !(choice & 4);
    page->virtualSpace = (choice & 8) != 0;
    page->layoutCanvasWidth = 640;
    page->layoutCanvasHeight = 200;
    page->SetText(text.c_str());
    page->Update(0);
    std::string start = page->CollectItemText();
    CheckInvariants(page);
    // Each input starts from an empty clipboard (copies of earlier inputs would make runs differ), and
    // stops growing the text past a few thousand items (select all, copy and paste doubles it).
    SetClipboardText("");
    Reader in{data, size, textEnd + 1};
    for (int32_t steps = 0; in.More() && steps < 400 && page->items.size() < 4000; steps++) {
        if (getenv("PAGE_EDIT_TRACE") != nullptr)
            fprintf(stderr, "step %d op %d text [%s]\n", steps, in.More() ? in.data[in.at] % 14 : -1, page->CollectItemText());
        Step(page, in, start);
        CheckInvariants(page);
    }
    if (getenv("PAGE_EDIT_TRACE") != nullptr)
        for (const CHTML::CEditRecord& r : page->undoRecords)
            fprintf(stderr, "record rm %d+%d [%s|%s] in %d+%d [%s|%s]\n", r.removedAt, r.removedLength, r.removedText.data,
                    r.removedWide.data, r.insertedAt, r.insertedLength, r.insertedText.data, r.insertedWide.data);
    while (page->undoPosition > 0) page->Undo();
    if (getenv("PAGE_EDIT_TRACE") != nullptr) fprintf(stderr, "start [%s]\nundone [%s]\n", start.c_str(), page->CollectItemText());
    Check(start == page->CollectItemText());
    CheckInvariants(page);
    ReleaseDeferred();
    ReleaseReference(page);
    ReleaseDeferred();
    return 0;
}
