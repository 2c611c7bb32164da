/*
 * Collects pieces of script code per object and event, and writes them out as handlers, listener
 * functions and registrations in the form the export mode needs. The forms of AddEventScript end
 * in AddCode, which links or translates a snippet, stores its text and appends an entry to the
 * object's list; the writers later read those lists in registration order, so code has to be
 * registered before it is written. Texts live in the registry's store and die with it, while large
 * blocks are kept for later registries. Registries alive at the moment are also listed globally,
 * which lets an event run code that was only registered as text.
 */
#include "script/event_scripts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/code_string.h"
#include "core/text_string.h"
#include "object/object.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/addons.h"
#include "script/compiled_units.h"
#include "script/engine_entry.h"
#include "script/function_call.h"
#include "object/script_context.h"
#include "values/value_units.h"

namespace {

// The registries alive now, so that the player's tick finds the code registered for an element.
std::vector<CEventScripts*>& LiveRegistries() {
    // The list is never freed, so a registry destroyed late in the program's shutdown can still
    // take itself out of it.
    static std::vector<CEventScripts*>* list = new std::vector<CEventScripts*>;
    return *list;
}

bool SharesBit(int32_t a, int32_t b) { return (a & b) != 0; }

// Makes the text end with exactly n CR LF pairs.
void EndWithLineBreaks(std::string& text, int n) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    for (int i = 0; i < n; ++i) text += "\r\n";
}

bool IsAs3Text(int32_t mode) { return SharesBit(mode, kExportFlash9Source | kExportFlash9Abc); }

// A listener added on the stage hears the event anywhere, not only over the element: it is a function
// of its own, so that it never shares a function with the element's handler of the same event.
std::string ListenerFunctionName(const CEventScriptEntry& entry) { return As3ListenerName(entry.name, entry.flags); }

// Whether two entries' code goes into one handler function: the same handler name and, in
// ActionScript 3, both on the stage or both on the element.
bool SameHandler(const CEventScriptEntry& a, const CEventScriptEntry& b, bool as3) {
    if (a.name != b.name) return false;
    // The exclusive or leaves the stage bit set only when the two entries differ in it.
    return !as3 || ((a.flags ^ b.flags) & kScriptStageListener) == 0;
}

const char* ListenerParameterType(int32_t bit) {
    if (bit == kEventKeyHandlers) return "KeyboardEvent";
    if (bit == kEventMouseHandlers) return "MouseEvent";
    return "Event";
}

bool BeginsWithHttp(const char* path) { return CompareNoCaseN(path, "http", 4) == 0; }

// Looks for one code inside entries' codes. Entries are hundreds of bytes of lines that mostly begin
// alike ("public var "), which defeats a search by the first byte; this one skips by the byte under
// the end of the code (Horspool). Only the code's last kTail bytes set skips (a byte not among them
// skips kTail), and the skips of the last few codes are kept by those bytes: the same member lines
// are looked for on element after element.
class CodeFinder {
public:
    explicit CodeFinder(std::string_view code) : code_(code) {}

    bool In(std::string_view text) {
        const size_t n = code_.size();
        // Skips are kept in bytes; a code of a byte or two is found as fast by its first byte.
        if (n < 3 || n > 255) return text.find(code_) != std::string_view::npos;
        if (text.size() < n) return false;
        // The skips are worked out at the first text long enough to hold the code, so a finder
        // that meets none costs nothing.
        if (skip_ == nullptr) skip_ = SkipsOf(code_);
        const auto* t = reinterpret_cast<const unsigned char*>(text.data());
        const auto* c = reinterpret_cast<const unsigned char*>(code_.data());
        // The two last bytes are tested before the longer comparison. For "abcd" in "xxabcd", the
        // byte under the end is first b, whose skip is 2, and the next place matches. A skip is at
        // least 1, so the search always moves on.
        for (size_t at = 0; at + n <= text.size(); at += skip_[t[at + n - 1]])
            if (t[at + n - 1] == c[n - 1] && t[at + n - 2] == c[n - 2] && std::memcmp(t + at, c, n - 2) == 0)
                return true;
        return false;
    }

private:
    static constexpr size_t kTail = 32;
    struct Skips {
        size_t length = 0;
        char tail[kTail];
        unsigned char skip[256];
    };

    // The result points into a small table of this thread that is filled in turn, so it holds only
    // until four other codes have needed new skips; a finder should not be kept for later.
    static const unsigned char* SkipsOf(std::string_view code) {
        constexpr size_t kKept = 4;
        thread_local Skips kept[kKept];
        thread_local size_t next = 0;
        const size_t n = code.size();
        const size_t tail = n < kTail ? n : kTail;
        const char* end = code.data() + n - tail;
        // Length and tail are enough as a key: codes that differ only further ahead have the same
        // skips. An unused place has length 0 and cannot match, since shorter codes than 3 bytes
        // do not get here.
        for (Skips& k : kept)
            if (k.length == n && std::memcmp(k.tail, end, tail) == 0) return k.skip;
        Skips& k = kept[next++ % kKept];
        k.length = n;
        std::memcpy(k.tail, end, tail);
        // A byte not found in the tail moves the search by the tail's length, at most 32. That can
        // be less than a longer code would allow, but it never jumps over a match.
        std::memset(k.skip, static_cast<int>(tail), sizeof k.skip);
        // Later places overwrite earlier ones, so a repeated byte keeps its smallest skip. The
        // last byte is left out because its skip would be 0 and the search would stand still.
        for (size_t i = n - tail; i + 1 < n; ++i)
            k.skip[static_cast<unsigned char>(code[i])] = static_cast<unsigned char>(n - 1 - i);
        return k.skip;
    }

    std::string_view code_;
    const unsigned char* skip_ = nullptr;
};

}  // namespace

// The first letter is raised to follow the prefix: "mouseDown" gives "onMouseDown", or
// "onStageMouseDown" for a stage listener. Only a to z are changed. The function text, its
// registration and the press code all take the name from here, so they agree.
std::string As3ListenerName(std::string_view handler, int32_t flags) {
    std::string name = (flags & kScriptStageListener) ? "onStage" : "on";
    const size_t first = name.size();
    name += handler;
    if (name.size() > first && name[first] >= 'a' && name[first] <= 'z')
        name[first] = static_cast<char>(name[first] - 'a' + 'A');
    return name;
}

std::string operator+(const std::string& a, const CEventScriptText& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out += a;
    out += b;
    return out;
}

std::string operator+(const char* a, const CEventScriptText& b) { return std::string(a) + b; }

std::string operator+(const CEventScriptText& a, const char* b) {
    std::string out(a);
    out += b;
    return out;
}

namespace {

// The largest blocks of registries that went, kept for the next registry: a walk that runs again
// (every export, every preview start) finds its memory in place instead of taking it from the system
// page by page again.
constexpr size_t kLargestBlock = 64 * 1024;
constexpr size_t kSpareBlocksKept = 128;  // 8 MB

// Shared by all registries, so the list of blocks is touched only under the lock.
struct SpareBlocks {
    std::mutex lock;
    std::vector<char*> blocks;
};

SpareBlocks& Spares() {
    static SpareBlocks* spares = new SpareBlocks;
    return *spares;
}

// Only blocks of exactly the largest size are exchanged with the spares, so a spare never needs
// its size checked. It still holds bytes from its former use; a smaller size, or an empty spare
// list, goes to malloc, which may return null.
char* TakeBlock(size_t size) {
    if (size == kLargestBlock) {
        SpareBlocks& spares = Spares();
        std::lock_guard<std::mutex> hold(spares.lock);
        if (!spares.blocks.empty()) {
            char* block = spares.blocks.back();
            spares.blocks.pop_back();
            return block;
        }
    }
    return static_cast<char*>(std::malloc(size));
}

}  // namespace

size_t EventScriptSpareBytes() {
    SpareBlocks& spares = Spares();
    std::lock_guard<std::mutex> hold(spares.lock);
    return spares.blocks.size() * kLargestBlock;
}

// Every text handed out by this store ends here. The flags in largest_ run beside blocks_ and tell
// which blocks have exactly the spare size; a text's own block is freed even when it is bigger.
CEventScriptTextStore::~CEventScriptTextStore() {
    SpareBlocks& spares = Spares();
    std::lock_guard<std::mutex> hold(spares.lock);
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (largest_[i] && spares.blocks.size() < kSpareBlocksKept)
            spares.blocks.push_back(blocks_[i]);
        else
            std::free(blocks_[i]);
    }
}

// Returns space for the text and its closing zero but does not claim it: that happens in Finish. A
// second call before Finish would hand out the same place, so each Room must be followed by its
// Finish.
char* CEventScriptTextStore::Room(size_t length) {
    const size_t need = length + 1;
    if (need <= left_) return at_;
    // A text larger than a block gets a block of its own; the current block stays in use.
    if (need > kLargestBlock / 4) {
        char* own = static_cast<char*>(std::malloc(need));
        if (own == nullptr) return nullptr;
        blocks_.push_back(own);
        largest_.push_back(false);
        return own;
    }
    char* block = TakeBlock(nextBlock_);
    if (block == nullptr) return nullptr;
    blocks_.push_back(block);
    // Recorded before the size doubles, since the flag must describe the block just taken.
    largest_.push_back(nextBlock_ == kLargestBlock);
    at_ = block;
    left_ = nextBlock_;
    if (nextBlock_ < kLargestBlock) nextBlock_ *= 2;
    return at_;
}

// Closes the text with a zero and claims its room. A null pointer from a failed Room becomes an
// empty text, so callers can pass the result of Room on without a check.
CEventScriptText CEventScriptTextStore::Finish(char* text, size_t length) {
    if (text == nullptr) return CEventScriptText();
    text[length] = 0;
    // A text in the current block moves its free room on; one in a block of its own leaves it.
    if (text == at_ && length + 1 <= left_) {
        at_ += length + 1;
        left_ -= length + 1;
    }
    return CEventScriptText(text, length);
}

CEventScriptText CEventScriptTextStore::Add(const char* text, size_t length) {
    char* room = Room(length);
    if (room != nullptr && length != 0) std::memcpy(room, text, length);
    return Finish(room, length);
}

// Takes back the most recent text only: one of 10 bytes returns 11 with its closing zero. If
// another text was finished after it, nothing happens and the bytes stay until the store goes. The
// text must not be read afterwards, since the next one is written over it.
void CEventScriptTextStore::DropLast(const CEventScriptText& text) {
    const char* end = text.data() + text.size() + 1;
    if (end == at_) {
        at_ -= text.size() + 1;
        left_ += text.size() + 1;
    } else if (!blocks_.empty() && blocks_.back() == text.data()) {
        // A text in a block of its own.
        std::free(blocks_.back());
        blocks_.pop_back();
        largest_.pop_back();
    }
}

CEventScripts::CEventScripts(CObject* exportCopy) : exportCopy_(exportCopy) {
    FillAs3ClassCatalogue();
    LiveRegistries().push_back(this);
}

// The registry leaves the live list first, so nothing run by the releases below can look up code
// in it. Objects are released in reverse order, except for the export copy, which was never held.
CEventScripts::~CEventScripts() {
    std::vector<CEventScripts*>& live = LiveRegistries();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
        if (it->object != exportCopy_) ReleaseReference(it->object);
}

void CEventScripts::Reserve(size_t objects) { GrowIndex(objects); }

// Finds the object's slot, or the empty one where it belongs, by stepping on from its hash. The
// mask needs a size that is a power of two, and the loop ends only because GrowIndex and Of keep
// at least half of the slots empty. The index must not be empty.
size_t CEventScripts::SlotOf(const CObject* object) const {
    const size_t mask = index_.size() - 1;
    // The low address bits are dropped because allocated objects tend to share them; the
    // multiplication spreads the rest, and higher bits of the product choose the slot.
    size_t at = (reinterpret_cast<uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
    while (index_[at].object != nullptr && index_[at].object != object) at = (at + 1) & mask;
    return at;
}

// Picks the smallest power of two, from 16 up, that leaves half of the slots free: 8 objects fit
// in 16, 9 need 32. The index never shrinks.
void CEventScripts::GrowIndex(size_t objects) {
    size_t size = 16;
    while (size < 2 * objects) size *= 2;
    if (size <= index_.size()) return;
    std::vector<IndexSlot> old(size, IndexSlot{nullptr, nullptr});
    // After the swap index_ is the new empty table, so SlotOf below finds places in it while the
    // old slots are read from the other.
    old.swap(index_);
    for (const IndexSlot& slot : old)
        if (slot.object != nullptr) index_[SlotOf(slot.object)] = slot;
}

// Returns the object's record, making it if there is none. Code tends to arrive for one object
// many times in a row, which last_ answers without a search.
CEventScripts::ObjectScripts& CEventScripts::Of(CObject* object) {
    if (last_ != nullptr && last_->object == object) return *last_;
    // Growth comes before the slot is looked up, because it moves every slot. An empty index gets
    // its first 16 slots here.
    if (2 * (indexed_ + 1) > index_.size()) GrowIndex(indexed_ + 1);
    IndexSlot& slot = index_[SlotOf(object)];
    if (slot.object != nullptr) return *(last_ = slot.scripts);
    // Objects of one kind register alike: room for as many entries as the object made before has.
    const size_t expected = objects_.empty() ? 0 : objects_.back().entries.size();
    // The index and last_ keep pointers to these records, so objects_ must be a container whose
    // elements stay in place as it grows.
    ObjectScripts* scripts = &objects_.emplace_back();
    scripts->entries.reserve(expected);
    scripts->object = object;
    // The export copy owns the registry: holding it would keep both alive.
    if (object != exportCopy_) AddReference(object);
    slot = IndexSlot{object, scripts};
    ++indexed_;
    last_ = scripts;
    return *scripts;
}

// Looks up without making a record. Null is refused first because an empty slot also holds null,
// and an empty index because SlotOf cannot search one.
const CEventScripts::ObjectScripts* CEventScripts::Find(const CObject* object) const {
    if (object == nullptr || index_.empty()) return nullptr;
    const IndexSlot& slot = index_[SlotOf(object)];
    return slot.object != nullptr ? slot.scripts : nullptr;
}

// Gives back room reserved for entries that never came. Entries may move, so pointers to single
// entries do not survive this call.
void CEventScripts::Compact() {
    for (ObjectScripts& scripts : objects_) scripts.entries.shrink_to_fit();
}

const std::vector<CEventScriptEntry>* CEventScripts::Entries(const CObject* object) const {
    const ObjectScripts* scripts = Find(object);
    return scripts != nullptr ? &scripts->entries : nullptr;
}

// Joins the code of all entries with this name in the order they were registered, whatever their
// events or mode, each followed by a line break.
std::string CEventScripts::HandlerCode(const CObject* object, const char* name) const {
    std::string code;
    const ObjectScripts* scripts = Find(object);
    if (scripts == nullptr || name == nullptr) return code;
    for (const CEventScriptEntry& entry : scripts->entries) {
        if (entry.name != name) continue;
        code += entry.code;
        code += "\r\n";
    }
    return code;
}

// Directives count for scripts translated afterwards: AddTranslatedScript reads the list at the
// time of each translation, so they have to be added before the scripts.
void CEventScripts::AddDirective(CObject* object, const char* directive) {
    if (object != nullptr && directive != nullptr) Of(object).directives.AddUnique(directive);
}

// The first pass looks for the same buffer with unchanged bytes, which is quick to confirm; the
// second accepts equal bytes from any place. Both begin with the newest text. An empty result
// means none was found.
CEventScriptText CEventScripts::FindSharedText(const char* code, size_t length) const {
    // The caller's place is a hint; the bytes decide.
    for (auto it = shared_.rbegin(); it != shared_.rend(); ++it)
        if (it->from == code && it->text.size() == length && std::memcmp(it->text.data(), code, length) == 0)
            return it->text;
    for (auto it = shared_.rbegin(); it != shared_.rend(); ++it)
        if (it->text.size() == length && std::memcmp(it->text.data(), code, length) == 0) return it->text;
    return CEventScriptText();
}

CEventScriptText CEventScripts::HandlerName(std::string_view name) {
    if (name.empty()) return CEventScriptText();
    // Copied, since the entry outlives the caller's string.
    return texts_.Add(name.data(), name.size());
}

void CEventScripts::AddEventScript(CObject* object, CObject* source, int32_t events, int32_t mode, const char* code,
                                   const char* name, int32_t flags) {
    if (code != nullptr) AddCode(object, source, events, mode, code, std::strlen(code), name, flags);
}

void CEventScripts::AddEventScript(CObject* object, CObject* source, int32_t events, int32_t mode,
                                   const std::string& code, const char* name, int32_t flags) {
    AddCode(object, source, events, mode, code.c_str(), code.size(), name, flags);
}

// All registrations pass through here: the snippet is brought into its final form, stored,
// compared with the object's entries where the flags ask for it, and then appended. Empty code
// leaves no trace.
void CEventScripts::AddCode(CObject* object, CObject* source, int32_t events, int32_t mode, const char* code,
                            size_t codeLength, const char* name, int32_t flags) {
    if (object == nullptr || code == nullptr || codeLength == 0) return;
    const std::string_view given = name != nullptr ? name : "";
    // This looks at the name alone, not at events or code, and it comes before any translation so
    // that a repeated class costs nothing.
    if (flags & kScriptOncePerName) {
        if (const ObjectScripts* scripts = Find(object))
            for (const CEventScriptEntry& entry : scripts->entries)
                if (entry.name == given) return;
    }
    // The snippet goes straight into the text store, in its final form.
    const char* text = code;
    size_t length = 0;
    CCodeString translated;
    const bool linked = source != nullptr && SharesBit(mode, kExportFlash9Abc | kExportFlash8 | kExportEditor);
    if (linked || (flags & kScriptTranslate)) {
        translated.exportMode = mode;
        // The link goes in ahead of the code, so that the written text starts with the path of the
        // element it came from.
        if (linked) AppendElementLink(source, translated);
        // Translation can register further entries in this same registry, so the snippet's room
        // and the object's record are fetched only after it.
        if (flags & kScriptTranslate)
            AddTranslatedScript(object, source, mode, translated, code);
        else
            translated += code;
        // A translation that produced nothing may have no buffer at all.
        text = translated.data != nullptr ? translated.data : "";
        length = static_cast<size_t>(translated.length);
    } else {
        length = codeLength;
    }
    const bool twoBreaks = (flags & kScriptTwoLineBreaks) != 0;
    // Only code stored byte for byte as the caller gave it can be shared; a linked, translated or
    // padded snippet is a text of its own.
    const bool shareable = (flags & kScriptSharedText) && text == code && !twoBreaks;
    flags &= ~kScriptSharedText;
    CEventScriptText snippet = shareable ? FindSharedText(code, length) : CEventScriptText();
    // Remembers whether the text was stored by this call. A shared one is in use by other entries
    // and must not be dropped below.
    const bool fresh = snippet.empty();
    if (fresh) {
        // Trailing breaks are cut before two are added, so the result does not depend on how the
        // code ended: "a;\n" and "a;" both become "a;\r\n\r\n".
        if (twoBreaks)
            while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
        char* room = texts_.Room(length + (twoBreaks ? 4 : 0));
        // Without memory the snippet is left out and the entries already there stay as they are.
        if (room == nullptr) return;
        if (length != 0) std::memcpy(room, text, length);
        if (twoBreaks) std::memcpy(room + length, "\r\n\r\n", 4);
        snippet = texts_.Finish(room, length + (twoBreaks ? 4 : 0));
    }
    // Enter-frame code runs in the handler the mode calls on every frame.
    static constexpr CEventScriptText kOnEnterFrame("onEnterFrame", 12);
    static constexpr CEventScriptText kEnterFrame("enterFrame", 10);
    bool renamed = false;
    CEventScriptText handler;
    if (events & kEventEnterFrameHandler) {
        // Once per registry: the import list is only ever added to.
        if (!eventImportAdded_) {
            AddScriptImport(lists_, "flash.events.Event");
            eventImportAdded_ = true;
        }
        // The mode's own handler name replaces the caller's. For a mode in neither group the given
        // name is kept.
        renamed = true;
        if (SharesBit(mode, kExportEditor | kExportFlash8))
            handler = kOnEnterFrame;
        else if (SharesBit(mode, kExportFlash9Source | kExportFlash9Abc | kExportCSharp))
            handler = kEnterFrame;
        else
            renamed = false;
    }
    ObjectScripts& scripts = Of(object);
    if (flags & (kScriptNoDuplicates | kScriptMerge)) {
        const std::string_view wanted = renamed ? std::string_view(handler) : given;
        CodeFinder finder(snippet);
        for (CEventScriptEntry& entry : scripts.entries) {
            // An entry counts as the same handler if it shares an event bit and has the same final
            // name, which is why the enter-frame name is settled before this loop.
            if (!SharesBit(entry.events, events) || entry.name != wanted) continue;
            // A stage listener and the element's handler of the same event are apart.
            if ((entry.flags ^ flags) & kScriptStageListener) continue;
            // Code found anywhere inside the entry counts as a duplicate, so "a();" is not added
            // to a handler that already has "a();b();".
            if ((flags & kScriptNoDuplicates) && finder.In(entry.code)) {
                if (fresh) texts_.DropLast(snippet);
                return;
            }
            if (flags & kScriptMerge) {
                // The pieces are joined with a comma, as in "x:1" and "y:2" giving "x:1,y:2". They
                // are copied out before the drop, because the joined text is then written over the
                // room the snippet had.
                std::string joined(entry.code);
                if (!joined.empty()) joined += ',';
                joined.append(snippet.data(), snippet.size());
                if (fresh) texts_.DropLast(snippet);
                entry.code = texts_.Add(joined.data(), joined.size());
                return;
            }
        }
    }
    // Recorded only after the loop, whose returns may have dropped the text: the list must not
    // point to one that is gone. It keeps the last eight and forgets the oldest.
    if (shareable && fresh) {
        constexpr size_t kSharedKept = 8;
        if (shared_.size() == kSharedKept) shared_.erase(shared_.begin());
        shared_.push_back({code, snippet});
    }
    // The name is stored last on purpose. DropLast can only take back the newest text, so a name
    // stored earlier would have kept the loop from dropping the snippet.
    if (!renamed) handler = HandlerName(given);
    scripts.entries.push_back({events, handler, snippet, mode, flags});
}

// Outside ActionScript 3 this is a single handler. In ActionScript 3 it takes two entries: the
// code as a stage listener, and a line in the press handler that adds this listener each time the
// object is pressed.
void CEventScripts::AddReleaseOutsideScript(CObject* object, CObject* source, int32_t events, int32_t mode,
                                           const std::string& code, int32_t flags) {
    // Without code the press adds no listener either.
    if (code.empty()) return;
    if (!IsAs3Text(mode)) {
        AddEventScript(object, source, events, mode, code, "onReleaseOutside", flags);
        return;
    }
    // No AS3 event says that a press ended away from the object: a stage listener added at the press.
    flags |= kScriptStageListener | kScriptReleaseOutside;
    AddEventScript(object, source, events, mode, code, "releaseOutside", flags);
    const std::string listen =
        "this.stage.addEventListener (\"mouseUp\", " + As3ListenerName("releaseOutside", flags) + ");" + NewLine();
    // Several release scripts on one object share one listener function, so the line that adds it
    // is registered only once. It has no source, which leaves it without an element link and so
    // comparable as plain text.
    AddEventScript(object, nullptr, events, mode, listen, "mouseDown", kScriptNoDuplicates);
}

// First writes the matching snippets as they are, in registration order, then what the mode needs
// around them. In Flash 8 the handler functions themselves go into the last part of the
// constructor; in ActionScript 3 the constructor only registers listeners, and the functions come
// with the class members.
void CEventScripts::WriteEventScripts(CObject* object, CCodeString& text, int32_t selector) {
    if (const ObjectScripts* scripts = Find(object))
        for (const CEventScriptEntry& entry : scripts->entries)
            if (SharesBit(entry.events, selector)) text += entry.code.c_str();
    if ((text.exportMode & kExportFlash8) && (selector & kEventConstructorThird)) {
        WriteEventListenerFunction(object, text, kEventEnterFrameHandler);
        WriteEventListenerFunction(object, text, kEventMouseHandlers);
        // The key listener line is written only if there was key code, since the object would
        // otherwise listen for nothing.
        if (WriteEventListenerFunction(object, text, kEventKeyHandlers)) {
            text += "Key.addListener(this);";
            text += NewLine();
        }
    }
    if (!IsAs3Text(text.exportMode)) return;
    // The timeline player's tables (selector 0x20000) are written by the timeline player's writer.
    static const int32_t kListenerBits[] = {kEventEnterFrameHandler, kEventMouseHandlers, kEventKeyHandlers,
                                            kEventOtherHandlers};
    if (selector & kEventConstructorThird)
        for (int32_t bit : kListenerBits) WriteEventListenerRegistration(object, text, bit);
    if (selector & kEventMemberFunctions)
        for (int32_t bit : kListenerBits) WriteEventListenerFunction(object, text, bit);
}

// Writes one function per handler for a single event bit and tells whether there was any. The
// first entry of a handler opens the function, and later ones for the same handler are added to
// it.
bool CEventScripts::WriteEventListenerFunction(CObject* object, CCodeString& text, int32_t bit) {
    const ObjectScripts* scripts = Find(object);
    if (scripts == nullptr) return false;
    const std::vector<CEventScriptEntry>& entries = scripts->entries;
    std::vector<bool> used(entries.size(), false);
    const bool as3 = IsAs3Text(text.exportMode);
    bool wrote = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (used[i] || !(entries[i].events & bit)) continue;
        std::string code = entries[i].code;
        for (size_t j = i + 1; j < entries.size(); ++j) {
            if (used[j] || !(entries[j].events & bit) || !SameHandler(entries[i], entries[j], as3)) continue;
            // Pieces are set apart by an empty line: "a();" and "b();" become "a();\r\n\r\nb();"
            // before the closing break.
            EndWithLineBreaks(code, 2);
            code += entries[j].code;
            // Marks the entry as written, so the outer loop does not give it a second function of
            // the same name.
            used[j] = true;
        }
        EndWithLineBreaks(code, 1);
        std::string function;
        if (as3) {
            const std::string listener = ListenerFunctionName(entries[i]);
            // A release listener added at a press: it hears the next release only, and acts only when
            // that release lands outside the object.
            if (entries[i].flags & kScriptReleaseOutside)
                code = "this.stage.removeEventListener (\"mouseUp\", " + listener + ");\nif (!this.contains (_e.target)){\n" +
                       code + "}\n";
            function = "public function " + listener + " (_e:" + ListenerParameterType(bit) + "):void\n{\n" + code +
                       "}\n";
        } else {
            function = "function " + entries[i].name + " ()\n{\n" + code + "}\n";
        }
        text += function.c_str();
        wrote = true;
    }
    return wrote;
}

// Release listeners are passed over, as the press code adds them. Entries with the same handler
// give the same line, which is kept once, so a listener is not registered twice.
bool CEventScripts::WriteEventListenerRegistration(CObject* object, CCodeString& text, int32_t bit) {
    const ObjectScripts* scripts = Find(object);
    if (scripts == nullptr) return false;
    std::vector<std::string> lines;
    for (const CEventScriptEntry& entry : scripts->entries) {
        if (!(entry.events & bit) || (entry.flags & kScriptReleaseOutside)) continue;
        std::string line = (entry.flags & kScriptStageListener) ? "_elements.root.stage." : "";
        line += "addEventListener (\"" + entry.name + "\", " + ListenerFunctionName(entry) + ");\n";
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    for (const std::string& line : lines) text += line.c_str();
    // In ActionScript 3 a sprite shows the hand cursor only in button mode, so objects with mouse
    // code ask for it.
    if (!lines.empty() && bit == kEventMouseHandlers) text += "buttonMode = true;\n";
    return !lines.empty();
}

// Writes the script's running statements into the text and registers its declarations as entries
// of their own: member variables and functions with the object, globals and classes with the
// export copy. These entries carry no flags, so they are not translated again.
void CEventScripts::AddTranslatedScript(CObject* object, CObject* source, int32_t mode, CCodeString& text,
                                        const char* script) {
    // Functions are separated only for ActionScript 3, where they are written as class members;
    // otherwise they stay within the text.
    CExportScriptParts parts(kPartsClassesApart | kPartsVariablesApart | (IsAs3Text(mode) ? kPartsFunctionsApart : 0));
    ObjectScripts& scripts = Of(object);
    // The translation reads the directives through this pointer, and may add objects to the
    // registry meanwhile; this too relies on records that stay in place.
    if (scripts.directives.Count() > 0) parts.defines = &scripts.directives;
    TranslateScriptText(text, script, mode, object, this, &parts, kWriteVariablesApart | kWriteGuardedVariables);
    // The lists may grow while the parts are registered (a part that is itself translated); the texts
    // are copied first.
    auto each = [](const CStringList& list, auto&& add) {
        std::vector<std::string> texts;
        // A null item becomes an empty text, which AddCode then ignores.
        for (int32_t i = 0; i < list.Count(); ++i) texts.emplace_back(list.GetAt(i) != nullptr ? list.GetAt(i) : "");
        for (const std::string& t : texts) add(t.c_str());
    };
    // Without an export copy the shared declarations stay with the object itself.
    CObject* copy = exportCopy_ != nullptr ? exportCopy_ : object;
    each(parts.variableDeclarations, [&](const char* t) { AddEventScript(object, source, kEventMemberVariables, mode, t, nullptr, 0); });
    each(parts.functionTexts, [&](const char* t) { AddEventScript(object, source, kEventMemberFunctions, mode, t, nullptr, 0); });
    each(parts.globalDeclarations, [&](const char* t) { AddEventScript(copy, source, kEventGlobals, mode, t, nullptr, 0); });
    each(parts.classTexts, [&](const char* t) { AddEventScript(copy, source, kEventClassDefinitions, mode, t, nullptr, 0); });
}

void CEventScripts::ExportScriptParts(CObject* object, CObject* source, int32_t mode, CCodeString& text,
                                      const char* script, int32_t flags) {
    (void)flags;
    if (object == nullptr || script == nullptr) return;
    AddTranslatedScript(object, source, mode, text, script);
}

void CEventScripts::ExportScriptParts(CObject* element, int32_t exportMode, CCodeString& out, const char* scriptText,
                                      int32_t flags) {
    ExportScriptParts(element, nullptr, exportMode, out, scriptText, flags);
}

void CEventScripts::AddEventScript(CObject* element, int32_t eventFlags, int32_t exportMode, const char* text,
                                   int32_t argument1, int32_t argument2) {
    (void)argument1;
    // The last argument is passed on as the script flags; the one before it has no effect.
    AddEventScript(element, nullptr, eventFlags, exportMode, text, nullptr, argument2);
}

namespace {
constexpr int32_t kUsualPathRoom = 120;
}  // namespace

// Puts the element's path between the bytes 4 and 5, which mark where it starts and ends in the
// text. A null element adds nothing, not even the marks.
void CEventScripts::AppendElementLink(CObject* element, CCodeString& out) {
    if (element == nullptr) return;
    // The path goes straight into the text, with room made for a usual one at once. The marks are
    // single bytes: only a line's first text would be indented, and the mark opens one when the text
    // is at a line start with an indentation.
    const int32_t at = out.length;
    if (out.atLineStart && out.indentation > 0)
        out += "\x04";
    else if (out.SetLength(at + 1 + kUsualPathRoom) >= 0) {
        out.data[at] = '\x04';
        // Cuts the text back to just after the mark; lengthening it first made room for the path
        // in one step.
        out.SetLength(at + 1);
        out.atLineStart = false;
    }
    element->GetPath(out, kPathRoot, nullptr, false);
    out += '\x05';
}

const char* CEventScripts::ElementExportName(CObject* object) { return object != nullptr ? object->GetName() : ""; }

const char* CEventScripts::CheckAs3ClassAvailable(int32_t exportMode, const char* name, CScriptContext* ctx) {
    return ::CheckAs3ClassAvailable(*this, exportMode, name, ctx);
}

namespace {

void ReportNotAvailable(const char* name, int32_t mode, CScriptContext* ctx) {
    char message[512];
    std::snprintf(message, sizeof message, "Class '%s' not available with %s export", name, GetExportModeName(mode));
    ReportScriptError(message, ctx);
}

// The add-on class of that name, as a row of the add-on class lists, or -1.
int32_t FindAddonClass(const char* name) { return AddonClassNames().Find(name); }
// The same among the classes the add-ons' ActionScript 2 pass emitted.
bool IsAddonAs2Class(const char* name) { return AddonAs2ClassNames().Find(name) >= 0; }

}  // namespace

// Notes what the export needs in order to use a class. A path is returned only for a catalogued
// class in Flash 8 mode that needs one; the ActionScript 3 modes always return null and act
// through the import list, the array methods and the registered add-on classes. Null therefore
// does not mean that the class is missing.
const char* CheckAs3ClassAvailable(CEventScripts& registry, int32_t mode, const char* name, CScriptContext* ctx) {
    if (name == nullptr || name[0] == 0) return nullptr;
    const CAs3CatalogueEntry* entry = FindAs3CatalogueClass(name);
    CAs3ExportLists& lists = registry.Lists();
    if ((mode & kExportFlash8) && entry != nullptr) {
        // A class that is global in Flash 8 can be used by its bare name, so it gets neither an
        // import nor a path.
        if (entry->flags & kAs3GlobalInFlash8) return nullptr;
        if (!SharesBit(entry->flags, mode)) {
            ReportNotAvailable(name, mode, ctx);
            return nullptr;
        }
        // A path that begins with "http" is not something an import line can name; the caller
        // still receives it.
        if (!BeginsWithHttp(entry->path)) AddScriptImport(lists, entry->path);
        return entry->path;
    }
    if (SharesBit(mode, kExportFlash9Source | kExportFlash9Abc)) {
        if (entry != nullptr) {
            if (!SharesBit(entry->flags, mode))
                ReportNotAvailable(name, mode, ctx);
            else if (!BeginsWithHttp(entry->path))
                AddScriptImport(lists, entry->path);
            return nullptr;
        }
        int32_t method = FindAs3ArrayMethod(name);
        if (method >= 0) {
            // Each array method is listed once, however many scripts use it.
            if (std::find(lists.arrayMethods.begin(), lists.arrayMethods.end(), method) == lists.arrayMethods.end())
                lists.arrayMethods.push_back(method);
            return nullptr;
        }
        int32_t addon = FindAddonClass(name);
        if (addon >= 0 && registry.ExportCopy() != nullptr) {
            // The once-per-name flag keeps a class used by many scripts from being defined again.
            // Its text is translated only for source export.
            int32_t flags = kScriptOncePerName | ((mode & kExportFlash9Source) ? kScriptTranslate : 0);
            registry.AddEventScript(registry.ExportCopy(), nullptr, kEventClassDefinitions, mode,
                                    AddonClassTexts().GetAt(addon), name, flags);
        }
        return nullptr;
    }
    if ((mode & kExportFlash8) && IsAddonAs2Class(name)) lists.addonClasses.AddUnique(name);
    return nullptr;
}

// Looks for the event's code in three places: a script held as the object's property, a function
// held there, then text in the live registries. True means that code was found, not that it ran
// without error.
bool RunRegisteredEventScript(CObject* object, const char* name, CScriptContext* ctx) {
    if (object == nullptr || name == nullptr) return false;
    int32_t index = object->FindProperty(name);
    CUnit* held = index >= 0 ? object->PropertyValue(index) : nullptr;
    if (held != nullptr && held->IsActionScript()) {
        CActionScript* script = static_cast<CActionScript*>(held);
        // Held during the run, because the script may replace or remove the very property it is
        // stored in.
        AddReference(script);
        EngineExecute(script, object->GetSpriteObject(), ctx);
        ReleaseReference(script);
        return true;
    }
    if (held != nullptr && held->IsFunction()) {
        AddReference(held);
        CFunctionUnit* function = static_cast<CFunctionUnit*>(held);
        // A function without a script has nothing to run in, but the event still counts as
        // handled.
        if (function->script != nullptr)
            CallFunction(function->script, function, nullptr, object->GetSpriteObject(), ctx, kCallPlain);
        ReleaseReference(held);
        return true;
    }
    std::string code;
    // An object can have code in several registries at once; all of it becomes one script, in the
    // order the registries were made.
    for (CEventScripts* registry : LiveRegistries()) code += registry->HandlerCode(object, name);
    if (code.empty()) return false;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->InitFromText(code.c_str(), object);
    // The script is stored under the event's name, so the next call finds it as a property and
    // need not build it again. Code registered after that does not reach it.
    object->SetPropertyUnit(name, script, 0, ctx);
    EngineExecute(script, object->GetSpriteObject(), ctx);
    ReleaseReference(script);
    return true;
}

namespace {
ClassScriptAssembler g_classScriptAssembler = nullptr;
}  // namespace

void SetClassScriptAssembler(ClassScriptAssembler assembler) { g_classScriptAssembler = assembler; }

// Does nothing until an assembler has been installed, and reports no error in that case.
void AssembleClassScriptsOf(CObject* copy, int32_t mode, CScriptContext* ctx) {
    if (g_classScriptAssembler != nullptr && copy != nullptr) g_classScriptAssembler(copy, mode, ctx);
}
