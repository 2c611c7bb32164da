/*
 * Collects the script code that the objects of an export copy contribute and turns it into class
 * text. AssembleClassScripts starts a walk at the project; AssembleScript enters an object once
 * and hands it to the operation its type registered in the row table, and those operations
 * register code fragments and pass on to properties, items and features. The fragments stay in the
 * project's CEventScripts registry, from which WriteAs3Members puts a class together and the
 * installed hooks serve the timeline passes. The walk carries the state shared between operations:
 * mode, entered objects, cached facts and scratch text. InstallClassScripts has to run before a
 * walk, because it fills the row table and connects the hooks.
 */
#include "codegen/class_scripts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "codegen/as3_class_source.h"
#include "codegen/avm1_compiler.h"
#include "codegen/frame_code.h"
#include "codegen/frame_code_hooks.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/number_text.h"
#include "core/string_list.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/class_row_table.h"
#include "object/method_call.h"
#include "object/object_methods.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_ids.h"
#include "script/action_script.h"
#include "script/as3_catalogue.h"
#include "script/compile.h"
#include "script/event_scripts.h"
#include "script/function_call.h"
#include "script/operators.h"
#include "script/script_elements.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "timeline/feature.h"
#include "timeline/movie.h"
#include "timeline/project.h"
#include "values/value_units.h"

using namespace std::string_view_literals;

namespace {

constexpr int32_t kModesFlash9 = kExportFlash9Source | kExportFlash9Abc;             // 0xa0
constexpr int32_t kModesWithPollLoop = kModesFlash9 | kExportFlash8;                  // 0xa4
constexpr int32_t kTypeButton = 300;
constexpr int32_t kTypeFlashElement = 350;
constexpr int32_t kTypePathElement = 244;
constexpr int32_t kTypeSlideShow = 337;
constexpr int32_t kTypeVideo = 1016;

// The row table combines rows through this function, so a slot added to CClassScriptRow needs a
// line here as well.
void Merge(CClassScriptRow& into, const CClassScriptRow& row) {
    TakeRowSlot(into.assemble, row.assemble);
    TakeRowSlot(into.enters, row.enters);
    TakeRowSlot(into.childCode, row.childCode);
}

using RowTable = CClassRowTable<CClassScriptRow, &Merge>;

// Built on first use, so a registration made during static initialization of another source finds
// the table ready.
RowTable& Rows() {
    static RowTable table;
    return table;
}

// Both slots hold a callable from the start, so the walk can call them without a null check even
// before SetClassScriptRecorder has run.
CClassScriptRecorder& Recorder() {
    static CClassScriptRecorder recorder{[](CObject*, CObject*, int32_t) {}, [](CObject*) { return ""; }};
    return recorder;
}

// Doubles as the test for a display element: null for a null unit and for one that is not of an
// element kind.
CImage* DisplayElement(CObject* unit) { return unit != nullptr && unit->IsElementKind() ? AsImage(unit) : nullptr; }

// A row without an enters function counts as open. The answer governs the descent into properties
// and items; AssembleDisplayClassScript writes an element's own code before it asks.
bool Enters(CObject* unit, int32_t mode) {
    const CClassScriptRow& row = ClassScriptRowOf(unit);
    return row.enters == nullptr || row.enters(unit, mode);
}

// Adds the walk's mode and passes no handler name. The second overload hands a literal or a
// script's own text on without first building a std::string from it.
void Register(CClassScriptWalk& walk, CObject* object, CObject* source, int32_t events, const std::string& code,
              int32_t flags) {
    walk.registry->AddEventScript(object, source, events, walk.mode, code, nullptr, flags);
}
void Register(CClassScriptWalk& walk, CObject* object, CObject* source, int32_t events, const char* code,
              int32_t flags) {
    walk.registry->AddEventScript(object, source, events, walk.mode, code, nullptr, flags);
}

// The user's "assembleScript" function of a script-class instance, called with the class holder,
// the parent and the language name of the mode.
void CallUserAssembleScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    if (!unit->IsScriptClass()) return;
    int32_t index = unit->FindProperty("assembleScript");
    CUnit* held = index >= 0 ? unit->PropertyValue(index) : nullptr;
    if (held == nullptr || !held->IsFunction()) return;
    CFunctionUnit* function = static_cast<CFunctionUnit*>(held);
    if (function->script == nullptr) return;
    // The call runs user code that could replace the property holding the function, so the
    // function and the language text are held until it has returned.
    AddReference(held);
    CStringUnit* language = NewStringUnit(LanguageName(walk.mode));
    AddReference(language);
    ScriptItem arguments[3] = {ScriptItem::Unit(holder), ScriptItem::Unit(parent), ScriptItem::Unit(language)};
    // Serves when the walk was started without a context; otherwise the user's function runs in
    // the walk's own.
    CScriptContext local;
    CScriptContext* ctx = walk.ctx != nullptr ? walk.ctx : &local;
    CallFunctionWithItems(function->script, function, arguments, 3, unit, ctx);
    ReleaseReference(language);
    ReleaseReference(held);
}

// The script unit's code, when it has any (the unit's own text, read in place: the registry copies or
// translates it without running anything); null when it has none.
const char* ScriptCode(CUnit* unit) {
    if (unit == nullptr || !unit->IsActionScript()) return nullptr;
    auto* script = static_cast<CActionScript*>(unit);
    if (!script->HoldsScriptCode()) return nullptr;
    const char* text = script->GetText();
    return text != nullptr && *text != 0 ? text : nullptr;
}

// Step 5 of the display operation: the Flash 8 set-up lines, the starting and the polling script.
void WriteDisplayCode(CClassScriptWalk& walk, CImage* element, CObject* holder) {
    if (walk.mode & kExportFlash8) {
        Register(walk, element, nullptr, kEventConstructorFirst, "stage = Stage;\ngraphics = this;\n", kScriptSharedText);
        // The loop of WriteMovieCode goes through this list. Only a project that is its own holder
        // declares it, so in Flash 8 the elements below do not each start a list of their own.
        if (element == holder && IsWalkProject(walk, holder))
            Register(walk, element, nullptr, kEventGlobals, "var poll_objects = new Array;\n", 0);
        Register(walk, element, nullptr, kEventConstructorFirst, "function start (){ gotoAndPlay(1);}\n", kScriptSharedText);
    }
    int32_t flags = kScriptTranslate | kScriptTwoLineBreaks | (element != holder ? 0x400 : 0);
    // The starting script goes into the second constructor part. WriteAs3Members writes that after
    // the first, so the script finds the name and position that WriteElementPropertyScript puts
    // into the first part, although those are registered later than this.
    CUnit* starting = element->GetStartingScript();
    if (const char* code = ScriptCode(starting))
        Register(walk, element, static_cast<CObject*>(starting), kEventConstructorSecond, code, flags | 0x10);
    CUnit* polling = element->GetPollingScript();
    if (const char* code = ScriptCode(polling))
        Register(walk, element, static_cast<CObject*>(polling), kEventEnterFrameHandler, code, flags);
}

// Step 6: the movie's own poll loop and restart.
void WriteMovieCode(CClassScriptWalk& walk, CImage* movie) {
    // The loop counts down, so an object that removes itself from poll_objects during its poll
    // does not make the loop skip another one. Each poll is given the length of a frame in
    // seconds: at 20 frames per second that is 0.05.
    if (walk.mode & kModesWithPollLoop) {
        std::string loop = "for (var _i:int=poll_objects.length-1; _i>=0; _i--){\n";
        loop += "var _obj:* = poll_objects[_i];\n";
        loop += "_obj.poll (" + ShortReal(walk.secondsPerFrame) + ");}\n";
        Register(walk, movie, nullptr, kEventEnterFrameHandler, loop, 0);
    }
    if (walk.mode & kModesFlash9) {
        // Every element with a reset goes back to its start; the timeline restarts where it can.
        std::string restart = "public function restart():void\n{\n";
        restart += "for each (var e:* in _elements){\n";
        restart += "if (e.hasOwnProperty(\"reset\")) e.reset();}\n";
        restart += "if (this.hasOwnProperty(\"gotoAndPlay\")) this[\"gotoAndPlay\"] (0);\n";
        restart += "}\n";
        Register(walk, movie, nullptr, kEventMemberFunctions, restart, 0);
    }
}

// ---- rows ----

bool EntersNothing(CObject*, int32_t) { return false; }

// A feature writes its own code for the element it belongs to (the walk's parent).
void AssembleFeatureScript(CClassScriptWalk& walk, CObject* unit, CObject*, CObject* parent) {
    // The parent is the element because AssembleDisplayClassScript enters the feature list with
    // the element itself as parent. Reached with a parent that is not a display element, a feature
    // writes nothing.
    auto* feature = dynamic_cast<CFeature*>(unit);
    CImage* element = DisplayElement(parent);
    if (feature == nullptr || element == nullptr) return;
    feature->AssembleScript(CFeatureExport{walk.registry, walk.exportCopy, walk.mode, walk.ctx}, element);
}

void AssembleScriptElement(CClassScriptWalk& walk, CObject* unit, CObject*, CObject*) {
    if (auto* element = dynamic_cast<CScriptElement*>(unit)) element->AssembleScript(*walk.registry, walk.mode, walk.ctx);
}

// Timeline documents: a document exported to a file of its own gets its loading lines in Flash 8,
// then the display code of every element.
void AssembleDocumentScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    if (walk.mode & kExportFlash8) {
        // A copy without a movie export behind it gets no loading lines, but its display code is
        // still written below.
        if (CSwfExport* ex = SwfExportOf(walk.exportCopy)) AssembleProjectClassScript(*ex, unit, *walk.registry, 4);
    }
    AssembleDisplayClassScript(walk, unit, holder, parent);
}

}  // namespace

void RegisterClassScriptRow(int32_t typeId, const CClassScriptRow& row) { Rows().Register(typeId, row); }

const CClassScriptRow& ClassScriptRowOf(CObject* unit) { return Rows().RowOf(unit); }

void SetClassScriptRecorder(const CClassScriptRecorder& recorder) {
    TakeRowSlot(Recorder().addExportDependency, recorder.addExportDependency);
    TakeRowSlot(Recorder().className, recorder.className);
}

const CClassScriptRecorder& ClassScriptRecorder() { return Recorder(); }

// Writes x at p and returns the end of the text, without a terminating zero. Returns null with
// nothing written when x has a fraction or too many digits, so the caller can format it another
// way at the same p. With digits 7, 9999999 is written, while 10000000 and 2.5 are refused.
char* WriteWholeNumber(char* p, double x, int digits) {
    // Whole numbers of at most that many digits read as themselves (negative zero as 0).
    static const double kLimits[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (digits < 1) return nullptr;
    if (x == 0) {
        *p = '0';
        return p + 1;
    }
    const double limit = kLimits[digits < 9 ? digits : 9];
    // Written as a negated range test so that NaN fails it too. NaN, infinities and huge values
    // must not reach the cast below, which is undefined for values outside int64_t.
    if (!(x > -limit && x < limit)) return nullptr;
    const int64_t whole = static_cast<int64_t>(x);
    if (static_cast<double>(whole) != x) return nullptr;
    if (whole < 0) *p++ = '-';
    const uint64_t magnitude = whole < 0 ? static_cast<uint64_t>(-whole) : static_cast<uint64_t>(whole);
    // At most 9 digits: the room is there.
    return std::to_chars(p, p + 16, magnitude).ptr;
}

namespace {

// Copies a number text made elsewhere (at most kRealTextRoom - 2 bytes of it).
char* CopyNumberText(char* p, const char* text) {
    // The two bytes kept back leave room for the "f" that WriteDeclaredReal may add after the
    // copied text.
    const size_t n = strnlen(text, kRealTextRoom - 2);
    std::memcpy(p, text, n);
    return p + n;
}

}  // namespace

// Tries three forms in turn: a whole number of up to 7 digits, the short text as it is, and plain
// decimals when that text has a negative exponent down to -12. The result has no terminating zero;
// the returned pointer marks its end.
char* WriteShortReal(char* p, double x) {
    if (char* end = WriteWholeNumber(p, x, 7)) return end;
    const char* text = RealToShortText(x);
    const char* e = std::strchr(text, 'e');
    if (e == nullptr || std::strstr(text, "Inf") != nullptr || std::strstr(text, "NaN") != nullptr)
        return CopyNumberText(p, text);
    // Small magnitudes in plain decimals, as the motion code writes its time steps ("0.0005").
    int exponent = std::atoi(e + 1);
    // Exponents of zero and above and those below -12 keep the exponent form, which bounds the
    // number of decimals printed below to 18.
    if (exponent >= 0 || exponent < -12) return CopyNumberText(p, text);
    char buffer[kRealTextRoom];
    // 6 - exponent decimals keep seven significant digits. For 0.0005 the exponent is -4, so 10
    // decimals give "0.0005000000", and dropping the trailing zeros leaves "0.0005".
    int n = std::snprintf(buffer, sizeof buffer, "%.*f", 6 - exponent, x);
    if (n < 0) n = 0;
    // snprintf returns the length it wanted, which can exceed what it stored, so the count is cut
    // to the buffer before it is used as an index and a copy length.
    if (n >= static_cast<int>(sizeof buffer)) n = static_cast<int>(sizeof buffer) - 1;
    while (n > 0 && buffer[n - 1] == '0') --n;
    if (n > 0 && buffer[n - 1] == '.') --n;
    std::memcpy(p, buffer, static_cast<size_t>(n));
    return p + n;
}

// Takes its precision from the RealDigits setting, unlike WriteShortReal with its fixed 7 digits.
// Values closer to zero than 1e-9 are written as 0, so rounding residue such as 1e-17 does not
// show up in the declared code.
char* WriteDeclaredReal(char* p, double x, int32_t mode) {
    if (x > -1e-9 && x < 1e-9) x = 0.0;
    const int digits = RealDigits();
    if (char* end = WriteWholeNumber(p, x, digits)) return end;
    const char* text = RealToText(x, digits);
    p = CopyNumberText(p, text);
    // In C# a literal with a decimal point is a double and does not convert to float by itself, so
    // 0.5 becomes "0.5f". A whole number such as 3 converts implicitly and stays bare.
    if ((mode & kExportCSharp) && std::strchr(text, '.') != nullptr) *p++ = 'f';
    return p;
}

// Leaves out unchanged when it returns false, so the caller can append another form instead.
bool AppendWholeNumber(std::string& out, double x, int digits) {
    char buffer[kRealTextRoom];
    const char* end = WriteWholeNumber(buffer, x, digits);
    if (end == nullptr) return false;
    out.append(buffer, static_cast<size_t>(end - buffer));
    return true;
}

// The writers do not terminate their text, so its length is the distance from the buffer to the
// returned end.
void AppendShortReal(std::string& out, double x) {
    char buffer[kRealTextRoom];
    out.append(buffer, static_cast<size_t>(WriteShortReal(buffer, x) - buffer));
}

void AppendDeclaredReal(std::string& out, double x, int32_t mode) {
    char buffer[kRealTextRoom];
    out.append(buffer, static_cast<size_t>(WriteDeclaredReal(buffer, x, mode) - buffer));
}

// Enlarges the string by room at once and then writes into it through raw pointers. Until the
// destructor has run, the string holds unwritten bytes at its end and must not be changed by other
// means, since that could move the buffer away from at_ and end_.
CTextAppender::CTextAppender(std::string& out, size_t room) : out_(out) {
    const size_t size = out.size();
    out.resize(size + room);
    at_ = out.data() + size;
    end_ = out.data() + out.size();
}

// Cuts off the room that was not used; only now does the string have its real length.
CTextAppender::~CTextAppender() { out_.resize(static_cast<size_t>(at_ - out_.data())); }

// Adds at least n bytes and at least doubles the string, which keeps repeated growth cheap: at
// size 100, n = 10 gives 200 and n = 300 gives 400. The resize may move the buffer, so the write
// position is kept as an offset and both pointers are set anew.
void CTextAppender::Grow(size_t n) {
    const size_t written = static_cast<size_t>(at_ - out_.data());
    out_.resize(out_.size() + std::max(n, out_.size()));
    at_ = out_.data() + written;
    end_ = out_.data() + out_.size();
}

std::string ShortReal(double x) {
    std::string text;
    AppendShortReal(text, x);
    return text;
}

// The table size is a power of two, because Insert masks the hash with size - 1, and at least 2 *
// n, so that the table stays at most half full. For n = 20 the size goes 16, 32, 64. It does not
// shrink.
void CEnteredObjects::Reserve(size_t n) {
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    if (size <= slots_.size()) return;
    std::vector<const CObject*> old;
    old.swap(slots_);
    slots_.assign(size, nullptr);
    // Insert counts each object again as it is placed anew. The new size already has room for
    // them, so these calls do not come back into Reserve.
    count_ = 0;
    for (const CObject* object : old)
        if (object != nullptr) Insert(object);
}

// Returns true only the first time an object is given, and false for null, which marks an empty
// slot. Objects are known by address alone, so they must stay alive as long as the set is used; a
// new object at a freed address would pass as already entered.
bool CEnteredObjects::Insert(const CObject* object) {
    if (object == nullptr) return false;
    if (2 * (count_ + 1) > slots_.size()) Reserve(count_ + 1);
    const size_t mask = slots_.size() - 1;
    // The lowest four bits are dropped because alignment leaves them mostly equal; the
    // multiplication spreads the rest, and the mask picks the slot from the bits above the 20th.
    size_t at = (reinterpret_cast<uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
    // Linear probing: a taken slot sends the search to the next one, wrapping at the end. It ends
    // because the growth check above leaves at least half of the slots empty.
    while (slots_[at] != nullptr) {
        if (slots_[at] == object) return false;
        at = (at + 1) & mask;
    }
    slots_[at] = object;
    ++count_;
    return true;
}

// Keeps the answers for one element at a time, so that the writers working on it do not repeat the
// queries. The reference points into the walk: a call for another element overwrites what it
// shows. AssembleDisplayClassScript clears the entry when it is done with an element.
const CElementFacts& ElementFactsOf(CClassScriptWalk& walk, CImage* element) {
    CElementFacts& f = walk.facts;
    if (f.element == element) return f;
    f.element = element;
    f.physics = element->HasPhysics();
    f.tileX = element->HasTileX();
    f.tileY = element->HasTileY();
    f.clones = element->FindFeature(kTypeFeatureClones) != nullptr;
    f.cloneMode = element->GetCloneMode();
    f.simpleSprite = element->GetSimpleSprite();
    return f;
}

bool IsWalkProject(const CClassScriptWalk& walk, CObject* object) {
    return object != nullptr && (object == walk.exportCopy || AsProject(object) != nullptr);
}

// Every row operation that passes on to another object comes back through here or through
// AssembleContainerScript. The object is marked before its operation runs, so references in a
// circle end, and an object reachable by several paths writes its code once, with the holder and
// parent of the first path.
void AssembleScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    if (unit == nullptr || !unit->IsObject() || walk.registry == nullptr) return;
    if (!walk.entered.Insert(unit)) return;
    const CClassScriptRow& row = ClassScriptRowOf(unit);
    if (row.assemble != nullptr) row.assemble(walk, unit, holder, parent);
}

// The user's function runs even when the type is closed to the walk; only the properties are then
// left out.
void AssembleObjectScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    CallUserAssembleScript(walk, unit, holder, parent);
    if (!Enters(unit, walk.mode)) return;
    for (int32_t i = 0; i < unit->PropertyCount(); ++i) {
        // WriteClassScripts follows properties by the same flag. The two tests have to agree, or
        // code would be registered for objects whose class text is never reached, or the reverse.
        if (!(unit->PropertyFlags(i) & 0x4)) continue;
        CUnit* value = unit->StoredPropertyValue(i);
        if (value != nullptr && value->IsObject()) AssembleScript(walk, static_cast<CObject*>(value), holder, parent);
    }
}

// A disabled or closed object stops here, before its user function, so nothing below it is reached
// by this path. The unit need not be an array: a display element comes through here too and then
// has just its properties walked.
void AssembleArrayScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    if (!unit->enabled || !Enters(unit, walk.mode)) return;
    AssembleObjectScript(walk, unit, holder, parent);
    if (!unit->IsArray()) return;
    CArray* array = static_cast<CArray*>(unit);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject()) AssembleScript(walk, static_cast<CObject*>(item), holder, parent);
    }
}

// Goes around the row table and treats the container as an array whatever its type registered.
// Marking it as entered keeps the later pass over the element's properties from writing the same
// features again.
void AssembleContainerScript(CClassScriptWalk& walk, CObject* container, CObject* holder, CObject* parent) {
    if (container == nullptr || !walk.entered.Insert(container)) return;
    AssembleArrayScript(walk, container, holder, parent);
}

// Writes the element's own code first and its contents last. The unit that is the holder gets the
// movie code; other elements get their properties, child code, clone code and features. A unit
// that is not a display element is handled as a plain array.
void AssembleDisplayClassScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent) {
    CImage* element = DisplayElement(unit);
    if (element == nullptr) return AssembleArrayScript(walk, unit, holder, parent);
    // The import lists belong to the whole registry, so the two imports every sprite class needs
    // are added by the first element only.
    if (!walk.spriteImportsAdded) {
        walk.spriteImportsAdded = true;
        CAs3ExportLists& lists = walk.registry->Lists();
        AddScriptImport(lists, "flash.display.Sprite");
        AddScriptImport(lists, "flash.events.Event");
    }
    if (parent != nullptr && parent != unit) Recorder().addExportDependency(parent, unit, 3);
    // Has to come before the children are entered: WriteElementPropertyScript subtracts this
    // element's center from their positions.
    if ((walk.mode & kModesFlash9) && element->ResetsCenterForExport()) element->ResetCenter();
    WriteDisplayCode(walk, element, holder);
    if (unit == holder) {
        WriteMovieCode(walk, element);
    } else {
        WriteElementPropertyScript(walk, element, holder);
        const CClassScriptRow& row = ClassScriptRowOf(unit);
        if (row.childCode != nullptr) {
            // The child code sees only the lowest flag. The full set is put back afterwards
            // because the same walk goes on to the other elements.
            int32_t kept = walk.flags;
            walk.flags &= 0x1;
            row.childCode(walk, unit, holder, parent);
            walk.flags = kept;
        }
        if (element->IsSprite()) WriteCloneScript(walk, element, holder);
        // Entered here and not left to the last line, so that an element of a closed type still
        // gets the code of its features.
        if (walk.mode & kModesWithPollLoop) AssembleContainerScript(walk, element->GetFeatures(), holder, unit);
        // Whatever was worked out for this element ends here, before its contents are entered and
        // use the same two caches.
        walk.physics.element = nullptr;
        walk.facts.element = nullptr;
    }
    // The element becomes the parent of what it contains, while the holder stays the same all the
    // way down.
    if (Enters(unit, walk.mode)) AssembleArrayScript(walk, unit, holder, unit);
}

// In Flash 8 only the physics code is written here. The Flash 9 and C# modes get the name, the
// transform and visibility where they differ from the defaults, the physics code and, during a
// movie export, a member variable in the parent sprite's class.
void WriteElementPropertyScript(CClassScriptWalk& walk, CImage* element, CObject* holder) {
    const int32_t mode = walk.mode;
    if (mode & kExportFlash8) {
        if (ElementFactsOf(walk, element).physics) WritePhysicsScript(walk, element, holder);
        return;
    }
    if (!(mode & (kModesFlash9 | kExportCSharp))) return;
    // This text is shared by the whole walk, so it is filled and registered before other writers
    // are called, and filled afresh for the variable line at the end.
    std::string& line = walk.scratch;
    line.assign("name = "sv);
    line += CString(element->GetName()).Quoted();
    line += ";\n"sv;
    Register(walk, element, nullptr, kEventConstructorFirst, line, 0);
    double x = element->GetX(), y = element->GetY(), sx = element->GetScaleX(), sy = element->GetScaleY();
    double rotation = element->GetRotation(), alpha = element->GetAlpha();
    CImage* ancestor = element->transformParent;
    // Under another element the position is counted from that element's center: x = 120 below a
    // center at 100 is written as 20. With no ancestor, or directly under the project, the
    // element's own values stand.
    if (ancestor != nullptr && !IsWalkProject(walk, ancestor)) {
        if (ancestor->IsElementKind()) {
            x -= ancestor->GetCenterX();
            y -= ancestor->GetCenterY();
        } else {
            // An ancestor that is not a display element has no center to count from, so the global
            // position and the accumulated scale, rotation and alpha are written, which take in
            // what lies above the element.
            x = element->GetGlobalX(), y = element->GetGlobalY();
            sx = element->GetAccumulatedScaleX(), sy = element->GetAccumulatedScaleY();
            rotation = element->GetAccumulatedRotation(), alpha = element->GetAccumulatedAlpha();
        }
    }
    // The assignments wait in a text of their own while the physics code is written.
    std::string code;
    auto assign = [&](std::string_view name, double value) {
        code += name;
        code += " = "sv;
        AppendDeclaredReal(code, value, mode);
        code += ";\r\n"sv;
    };
    // A display object starts at position 0, scale 1, rotation 0, alpha 1 and visible, so only
    // values that differ need a line. An element with none of them adds no constructor code below.
    if (x != 0) assign("x"sv, x);
    if (y != 0) assign("y"sv, y);
    if (sx != 1) assign("scaleX"sv, sx);
    if (sy != 1) assign("scaleY"sv, sy);
    if (rotation != 0) assign("rotation"sv, rotation);
    if (alpha != 1) assign("alpha"sv, alpha);
    if (!element->GetStartShowFlag()) code += "visible = false;\r\n"sv;
    if (ElementFactsOf(walk, element).physics) {
        AddScriptImport(walk.registry->Lists(), "flash.events.Event");
        WritePhysicsScript(walk, element, holder);
    }
    if (!code.empty()) Register(walk, element, nullptr, kEventConstructorFirst, code, 0);
    if (walk.swfExport == nullptr) return;
    // The variable belongs to the class of the sprite the element sits in, not to the element's
    // own. An element named ball of class Ball adds "public var ball:Ball;" there; without a name
    // or a parent sprite there is nothing to declare.
    const std::string& variable = CheckElementVariableName(*walk.swfExport, element);
    CObject* sprite = element->GetParentSprite();
    if (variable.empty() || sprite == nullptr) return;
    line.assign("public var "sv);
    line += variable;
    line += ':';
    line += Recorder().className(element);
    line += ";\n"sv;
    Register(walk, sprite, nullptr, kEventMemberVariables, line, 0);
}

void AssembleClassScripts(CProject* copy, int32_t mode, int32_t flags, CScriptContext* ctx) {
    if (copy == nullptr) return;
    // The registry stays on the copy after the walk, where RegistryOf and ClassScriptRegistry look
    // for it when the text is written.
    if (copy->eventScripts == nullptr) copy->eventScripts = new CEventScripts(copy);
    CClassScriptWalk walk;
    walk.registry = copy->eventScripts;
    walk.exportCopy = copy;
    walk.mode = mode;
    walk.flags = flags;
    walk.ctx = ctx;
    double rate = copy->GetFrameRate();
    // A frame rate of zero or below gives 0 seconds instead of a division by zero.
    walk.secondsPerFrame = rate > 0 ? 1 / rate : 0;
    walk.swfExport = SwfExportOf(copy);
    // An estimate that saves rehashing on the way: 100 items reserve room for 464 objects, which
    // makes 1024 slots. The set still grows when a project holds more.
    walk.entered.Reserve(static_cast<size_t>(64 + 4 * copy->Count()));
    walk.registry->Reserve(static_cast<size_t>(16 + copy->Count()));
    // The copy is unit, holder and parent at once. That makes AssembleDisplayClassScript take the
    // movie branch for it and record no dependency of the project on itself.
    AssembleScript(walk, copy, copy, copy);
    walk.registry->Compact();
}

// ---- the registry as the timeline passes reach it ----

namespace {

// Accepts the project itself or an object inside one. Null when there is no project or no registry
// has been made for it yet, so callers have to check.
CEventScripts* RegistryOf(CObject* object) {
    if (object == nullptr) return nullptr;
    CProject* project = AsProject(object);
    if (project == nullptr) project = AsProject(object->GetProject(nullptr));
    return project != nullptr ? project->eventScripts : nullptr;
}

void InstallEventScriptHooks() {
    CEventScriptHooks hooks{};
    hooks.writeEventScripts = [](CObject* object, CCodeString& text, uint32_t selector) {
        if (CEventScripts* registry = RegistryOf(object)) registry->WriteEventScripts(object, text, static_cast<int32_t>(selector));
    };
    hooks.addEventScript = [](CObject* object, CObject* exportCopy, CObject* source, uint32_t events, uint32_t mode,
                              const char* code, const char* name, uint32_t flags) {
        // A given export copy decides which registry receives the code; the object's own project
        // is asked only without one.
        CEventScripts* registry = RegistryOf(exportCopy != nullptr ? exportCopy : object);
        if (registry != nullptr)
            registry->AddEventScript(object, source, static_cast<int32_t>(events), static_cast<int32_t>(mode), code,
                                     name, static_cast<int32_t>(flags));
    };
    hooks.forEachEventScript = [](CObject* object, uint32_t bit, EventScriptVisitor visit, void* user) {
        CEventScripts* registry = RegistryOf(object);
        const std::vector<CEventScriptEntry>* entries = registry != nullptr ? registry->Entries(object) : nullptr;
        if (entries == nullptr) return;
        // The bit works as a mask: an entry is visited when it shares at least one event flag with
        // it. The visitor gets pointers into the entry and must not add or remove scripts of this
        // object, since the loop runs over the registry's own vector.
        for (const CEventScriptEntry& entry : *entries)
            if (entry.events & static_cast<int32_t>(bit)) visit(user, entry.code.c_str(), entry.name.c_str());
    };
    // The add-on classes the export's code uses, named in its registry while the code was checked.
    hooks.usedAddonClassCount = [](CObject* exportCopy) {
        CEventScripts* registry = RegistryOf(exportCopy);
        return registry != nullptr ? registry->Lists().addonClasses.Count() : 0;
    };
    hooks.usedAddonClassAt = [](CObject* exportCopy, int32_t index) {
        CEventScripts* registry = RegistryOf(exportCopy);
        // An index outside the list answers with empty records, so a caller need not have asked
        // for the count first.
        if (registry == nullptr || index < 0 || index >= registry->Lists().addonClasses.Count()) return CAddonClassRecords{};
        return AddonAs2ClassRecords(registry->Lists().addonClasses.GetAt(index));
    };
    SetEventScriptHooks(hooks);
}

}  // namespace

// ---- class scripts ----

namespace {

// The export copy's registry comes first, because the object may belong to a different project;
// its own project's registry is the fallback.
CEventScripts* ClassScriptRegistry(CObject* object, CObject* exportCopy) {
    CProject* copy = AsProject(exportCopy);
    if (copy != nullptr && copy->eventScripts != nullptr) return copy->eventScripts;
    return RegistryOf(object);
}

// The text of the user's getClassScript function called with the language code; false when the object
// has none.
bool CallUserClassScript(CObject* object, int32_t mode, CCodeString& text, CScriptContext* ctx) {
    // True means the user's function was called, even if it returned nothing. The caller then
    // writes no default class, so a function with an empty answer suppresses the class text.
    int32_t index = object->FindProperty("getClassScript");
    CUnit* held = index >= 0 ? object->PropertyValue(index) : nullptr;
    if (held == nullptr || !held->IsFunction()) return false;
    CFunctionUnit* function = static_cast<CFunctionUnit*>(held);
    if (function->script == nullptr) return false;
    AddReference(held);
    CStringUnit* language = NewStringUnit(LanguageName(mode));
    AddReference(language);
    ScriptItem argument = ScriptItem::Unit(language);
    CScriptContext local;
    CUnit* result = CallFunctionWithItems(function->script, function, &argument, 1, object, ctx != nullptr ? ctx : &local);
    if (result != nullptr) {
        // The answer may point into the result, so the result is held until its text has been
        // appended.
        AddReference(result);
        const char* answer = result->AsText(ctx != nullptr ? ctx : &local);
        if (answer != nullptr) text += answer;
        ReleaseReference(result);
    }
    ReleaseReference(language);
    ReleaseReference(held);
    return true;
}

// The script method getClassScript: the object's default class script in the language named.
CUnit* Object_getClassScript(CUnit* self, CMethodCall& call) {
    CCodeString text;
    if (self->IsObject()) {
        CObject* object = static_cast<CObject*>(self);
        // An unknown language gives mode 0, and then, as for an object without a registry, the
        // script receives an empty text and not null.
        text.exportMode = LanguageCode(call.ArgText(0), call.ctx);
        CEventScripts* registry = RegistryOf(object);
        if (text.exportMode != 0 && registry != nullptr) WriteAs3Members(*registry, object, text);
    }
    return NewStringUnit(text.data != nullptr ? text.data : "");
}

// Writes an object's class before those of its contents. The entered set is shared by the whole
// recursion, which ends circles and keeps an object used twice from being declared twice.
void WriteClassScripts(CObject* object, CObject* exportCopy, CCodeString& text, CScriptContext* ctx,
                       CEnteredObjects& entered) {
    if (object == nullptr || !entered.Insert(object)) return;
    // A display element is its own clip in a Flash 8 movie: its code goes into the clip's frames, so it
    // has no class of its own there (a class instance stored under its name would hide the clip).
    const bool ownClass = !(object->IsElementKind() && text.exportMode == kExportFlash8);
    // The user's getClassScript has precedence; the default class is written only when the object
    // has no such function. Either way the walk goes on to the properties and items below.
    if (ownClass && object->IsScriptClass() && !CallUserClassScript(object, text.exportMode, text, ctx)) {
        if (CEventScripts* registry = ClassScriptRegistry(object, exportCopy))
            WriteAs3Members(*registry, object, text);
    }
    for (int32_t i = 0; i < object->PropertyCount(); ++i) {
        if (!(object->PropertyFlags(i) & 0x4)) continue;
        CUnit* value = object->StoredPropertyValue(i);
        if (value != nullptr && value->IsObject()) WriteClassScripts(static_cast<CObject*>(value), exportCopy, text, ctx, entered);
    }
    if (!object->IsArray()) return;
    CArray* array = static_cast<CArray*>(object);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject()) WriteClassScripts(static_cast<CObject*>(item), exportCopy, text, ctx, entered);
    }
}

}  // namespace

// Gathers variables, constructor and functions separately before writing, since the class frame
// around them depends on which parts exist. The result is appended, so classes written earlier
// into the same text stay.
void WriteAs3Members(CEventScripts& registry, CObject* object, CCodeString& text) {
    const int32_t mode = text.exportMode;
    // Class names are handed out while an export runs; outside one (a script asking for its class
    // text in the preview) the class is named as an export would first name it.
    std::string own;
    const char* name = Recorder().className(object);
    if (name == nullptr || *name == '\0') {
        CStringList none;
        own = AssignAs3ClassName(object, nullptr, object->GetProject(nullptr) == object, none);
        // The name points into own, which is declared outside this block so that it lasts until
        // the class has been written.
        name = own.c_str();
    }
    CCodeString members;
    members.exportMode = mode;
    registry.WriteEventScripts(object, members, kEventMemberVariables);
    CCodeString constructor;
    constructor.exportMode = mode;
    // The order of the parts is the order in which the constructor runs: names and positions from
    // the first part are set before the user's starting script in the second.
    for (int32_t part : {kEventConstructorFirst, kEventConstructorSecond, kEventConstructorThird})
        registry.WriteEventScripts(object, constructor, part);
    CCodeString functions;
    functions.exportMode = mode;
    registry.WriteEventScripts(object, functions, kEventMemberFunctions);
    // An object with nothing registered gets no class at all, not an empty one.
    if (members.length == 0 && constructor.length == 0 && functions.length == 0) return;
    CCodeString out;
    out.exportMode = mode;
    out += "class ";
    out += name;
    out += "\n{\n";
    if (members.length != 0) out += members.data;
    // Evens out the line breaks, as the fragments end with differing numbers of them.
    out.SetTrailingNewlines(2);
    if (constructor.length != 0) {
        out += "public function ";
        out += name;
        out += "()\n{\n";
        out += constructor.data;
        out.SetTrailingNewlines(1);
        out += "}\n";
    }
    if (functions.length != 0) out += functions.data;
    out.SetTrailingNewlines(1);
    out += "}\n\n";
    text += out.data;
}

// Each call starts with a new set: an object is written once within a tree, but again when another
// tree containing it is written.
void WriteClassScriptTree(CObject* object, CObject* exportCopy, CCodeString& text, CScriptContext* ctx) {
    CEnteredObjects entered;
    WriteClassScripts(object, exportCopy, text, ctx, entered);
}

// Connects this code to the rest of the program: the rows the walk dispatches on, the registry
// hooks, the script method getClassScript and the callbacks of the movie export.
void InstallClassScripts() {
    CClassScriptRow object{};
    object.assemble = AssembleObjectScript;
    RegisterClassScriptRow(kTypeObject, object);
    CClassScriptRow array{};
    array.assemble = AssembleArrayScript;
    RegisterClassScriptRow(kTypeArray, array);
    CClassScriptRow display{};
    display.assemble = AssembleDisplayClassScript;
    RegisterClassScriptRow(kTypeImage, display);
    CClassScriptRow document{};
    document.assemble = AssembleDocumentScript;
    RegisterClassScriptRow(kTypeMovie, document);
    RegisterClassScriptRow(kTypeAnimateFrames, document);
    CClassScriptRow feature{};
    feature.assemble = AssembleFeatureScript;
    RegisterClassScriptRow(kTypeFeature, feature);
    CClassScriptRow script{};
    script.assemble = AssembleScriptElement;
    RegisterClassScriptRow(kTypeScriptElement, script);
    // Classes that write their parts themselves.
    CClassScriptRow closed{};
    // Closing a type leaves out its properties and items. An element that
    // AssembleDisplayClassScript handles still gets its own code and its features.
    closed.enters = EntersNothing;
    for (int32_t type : {kTypeButton, kTypeEditBox, kTypeFlashElement, kTypeHTMLElement, kTypePathElement,
                         kTypeSlideShow, kTypeVideo})
        RegisterClassScriptRow(type, closed);
    InstallEventScriptHooks();
    SetObjectMethodService("getClassScript", &Object_getClassScript);
    CExportWalkHooks classScripts{};
    classScripts.writeClassScript = [](CObject* element, CObject* exportCopy, CString& text, uint32_t mode,
                                       CScriptContext* ctx) {
        // The class text is built in a CCodeString of its own because that type carries the mode
        // the writers read; the caller's CString has no place for it.
        CCodeString scripts;
        scripts.exportMode = static_cast<int32_t>(mode);
        WriteClassScriptTree(element, exportCopy, scripts, ctx);
        if (scripts.length != 0) text += scripts.data;
    };
    SetExportWalkHooks(classScripts);
    SetSwfClassScriptBuilder([](CObject* unit, CObject* exportCopy) {
        CScriptContext ctx;
        BuildClassScript(unit, exportCopy, &ctx);
    });
    // The class names the Flash 9 class writer records are the ones the Flash 8 class instances use.
    CExportWalkHooks names{};
    names.exportClassName = [](CObject* element) { return Recorder().className(element); };
    SetExportWalkHooks(names);
    SetClassScriptAssembler([](CObject* copy, int32_t mode, CScriptContext* ctx) {
        // A copy that is not a project turns into null here, and AssembleClassScripts then returns
        // without doing anything.
        AssembleClassScripts(AsProject(copy), mode, 0, ctx);
    });
}
