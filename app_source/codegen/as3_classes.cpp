/*
 * Records, for one Flash 9 export, which elements get a class and which children each parent
 * creates, then turns that record into constructor lines, child classes and frame-player data. The
 * state sits in a single static table: BeginAs3Classes opens it, the installed recorder callbacks
 * fill it during the class-script walk, and EndAs3Classes clears it. The writing functions and
 * CollectPlayerRecords read the dependencies from that table, so they belong after the walk and
 * before the end. WriteAs3FrameCode passes frame scripts to the registry, where the player's step
 * picks them up.
 */
#include "codegen/as3_classes.h"

#include <cstring>

#include <unordered_map>

#include "codegen/class_scripts.h"
#include "codegen/frame_code_hooks.h"
#include "codegen/html_element_export.h"
#include "core/code_string.h"
#include "core/number_text.h"
#include "core/string_list.h"
#include "object/array.h"
#include "object/object.h"
#include "page/fields/html_element.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/event_scripts.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"

namespace {

// used belongs to the caller, and null means that no recording is running. The maps are keyed by
// object address, so entries make sense only while those objects live.
struct CClassTable {
    CStringList* used = nullptr;
    std::unordered_map<const CObject*, std::string> names;
    std::unordered_map<const CObject*, std::vector<CAs3Dependency>> dependencies;
};

CClassTable& Table() {
    static CClassTable table;
    return table;
}

// Lets As3Dependencies return a reference for a parent without children and without adding an
// entry to the table.
const std::vector<CAs3Dependency>& NoDependencies() {
    static const std::vector<CAs3Dependency> none;
    return none;
}

void Select(CEventScripts& registry, CObject* object, CCodeString& text, int32_t selector) {
    registry.WriteEventScripts(object, text, selector);
}

// Null means the element has no placement records, and its class is then written without tables.
const CAs3Timeline::Child* PlayerOf(const std::vector<CAs3Timeline::Child>& players, const CObject* element) {
    for (const CAs3Timeline::Child& child : players)
        if (child.element == element) return &child;
    return nullptr;
}

// The frame player's record of a PlaceUnit: the set values in the order x, y, scaleX, scaleY, alpha,
// rotation (scales and alpha in percent), then the visibility the flag word gives.
bool MakePlaceRecord(CPlaceUnit* place, int32_t frame, CAs3PlaceRecord& out) {
    // For x 10, scaleX 0.5 and kRecordShow the flags are 1 + 4 + 64 = 69 and the values 10, 50,
    // true. The generated placeImage reads them back in the same order.
    out.frame = frame;
    out.flags = 0;
    out.values.clear();
    struct Value {
        int32_t index;
        int32_t flag;
        double factor;
    };
    // The rows must stay in ascending flag order, because placeImage tests the bits from low to
    // high and takes the next value for each. A factor of 100 stores a percentage, which
    // placeImage divides by 100 again.
    static const Value kValues[] = {{kPlaceX, 1, 1},        {kPlaceY, 2, 1},        {kPlaceScaleX, 4, 100},
                                    {kPlaceScaleY, 8, 100}, {kPlaceAlpha, 16, 100}, {kPlaceRotation, 32, 1}};
    for (const Value& v : kValues) {
        if (!place->valueSet[v.index]) continue;
        out.flags |= v.flag;
        out.values.push_back(RealToShortText(place->values[v.index] * v.factor));
    }
    // Any of these four flags makes the record state a visibility. kRecordHide gives false only
    // when none of the other three is set.
    if (place->flags & (kRecordSequence | kRecordShow | kRecordStart | kRecordHide)) {
        out.flags |= 64;
        out.values.push_back((place->flags & (kRecordSequence | kRecordShow | kRecordStart)) ? "true" : "false");
    }
    // False for a unit that sets nothing, so the caller adds no empty record.
    return out.flags != 0;
}

// The records of the element in the frame's effects: its placements and its removal (hidden).
void AddFrameRecords(CFrame* frame, int32_t index, CObject* element, std::vector<CAs3PlaceRecord>& records) {
    CArray* effects = frame->GetEffects();
    if (effects == nullptr) return;
    for (int32_t i = 0; i < effects->Count(); ++i) {
        CUnit* unit = effects->ItemAt(i);
        if (unit == nullptr || !(unit->IsA(kTypePlaceUnit) || unit->IsA(kTypeRemoveUnit))) continue;
        auto* key = static_cast<CFrameKey*>(unit);
        // The effects of a frame cover several elements; this keeps those aimed at the requested
        // one. Their order is preserved, so when two records in a frame set the same value, the
        // later one wins in placeImage.
        if (key->GetTargetElement() != element) continue;
        CAs3PlaceRecord record;
        if (unit->IsA(kTypeRemoveUnit)) {
            // A removal becomes flag 64 with the value false: the child is made invisible but
            // remains in the display list, and a later record can show it again.
            record.frame = index;
            record.flags = 64;
            record.values.push_back("false");
            records.push_back(record);
        } else if (MakePlaceRecord(static_cast<CPlaceUnit*>(unit), index, record)) {
            records.push_back(record);
        }
    }
}

}  // namespace

// Clears what an earlier export left behind before taking the new list, so names and dependencies
// do not carry over.
void BeginAs3Classes(CStringList& used) {
    EndAs3Classes();
    Table().used = &used;
}

void EndAs3Classes() {
    Table().used = nullptr;
    Table().names.clear();
    Table().dependencies.clear();
}

// The name is assigned at the first request and reused afterwards, so the order of first requests
// decides which of two like-named elements gets the number. The pointer refers to the string in
// the map and stays valid until EndAs3Classes, since adding entries to an unordered_map does not
// move existing ones.
const char* As3ClassNameOf(CObject* element) {
    CClassTable& table = Table();
    if (table.used == nullptr || element == nullptr) return "";
    auto found = table.names.find(element);
    if (found == table.names.end())
        found = table.names.emplace(element, AssignAs3ClassName(element, nullptr, false, *table.used)).first;
    return found->second.c_str();
}

// The first record of an element under a parent stands; a repeat is dropped even if its kind
// differs. List order matters later, as it becomes the order of creation and of addChild.
void AddAs3Dependency(CObject* parent, CObject* element, int32_t kind) {
    CClassTable& table = Table();
    if (table.used == nullptr || parent == nullptr || element == nullptr) return;
    std::vector<CAs3Dependency>& list = table.dependencies[parent];
    for (const CAs3Dependency& d : list)
        if (d.element == element) return;
    list.push_back({element, kind});
    // Called for its side effect: it reserves the class name at the time of recording, not when
    // the text is written.
    As3ClassNameOf(element);
}

// The reference points into the table, so recording another child for the same parent or ending
// the recording can invalidate a loop over it.
const std::vector<CAs3Dependency>& As3Dependencies(CObject* parent) {
    auto found = Table().dependencies.find(parent);
    return found == Table().dependencies.end() ? NoDependencies() : found->second;
}

void InstallAs3ClassRecorder() {
    CClassScriptRecorder recorder;
    recorder.addExportDependency = &AddAs3Dependency;
    recorder.className = &As3ClassNameOf;
    SetClassScriptRecorder(recorder);
}

// The hook's name is preferred; without a hook, or when it answers null or an empty text, the
// object's own name is used. Creation lines, addChild lines and placeImage calls all depend on
// getting the same name here.
std::string As3ExportName(CObject* element) {
    const char* name = ExportWalkHooks().exportName != nullptr ? ExportWalkHooks().exportName(element) : nullptr;
    if (name != nullptr && name[0] != 0) return name;
    return element != nullptr && element->GetName() != nullptr ? element->GetName() : "";
}

// Creates all children before adding any. The kind is a bit mask: children without bit 2 are
// created and reachable through _elements but not displayed. As addChild puts each new child on
// top, later dependencies lie in front of earlier ones.
void WriteChildCreation(CObject* parent, bool document, CCodeString& text) {
    // Set before the first child is created, so child constructors can already use _elements.root.
    if (document) text += "_elements.root = this;\n";
    const std::vector<CAs3Dependency>& list = As3Dependencies(parent);
    for (const CAs3Dependency& d : list) {
        std::string line = "_elements." + As3ExportName(d.element) + " = new " + As3ClassNameOf(d.element) + ";\n";
        text += line.c_str();
    }
    for (const CAs3Dependency& d : list)
        if (d.kind & 2) text += ("addChild (_elements." + As3ExportName(d.element) + ");\n").c_str();
}

// The display class an element's class extends: its script base class (an edit box's TextField, a
// rich-text element's by its style); a class without a display base of its own is a Sprite.
static std::string As3BaseClassOf(CObject* element) {
    // A rich-text element is a text field in the flash style only.
    if (auto* html = dynamic_cast<CHTMLElement*>(element)) return HtmlElementScriptBaseClass(html);
    // Both no base class and "Object" lead to Sprite, because addChild needs a display object.
    const char* base = element != nullptr ? element->GetScriptBaseClass() : nullptr;
    return base == nullptr || std::strcmp(base, "Object") == 0 ? std::string("Sprite") : std::string(base);
}

// Writes each class in full before going down to its children, since the classes stand side by
// side in the file rather than nested. The walk keeps no note of what it has written and relies on
// the dependencies forming a tree.
void WriteChildClasses(CEventScripts& registry, CObject* parent, CCodeString& text,
                       const std::vector<CAs3Timeline::Child>& players) {
    for (const CAs3Dependency& d : As3Dependencies(parent)) {
        std::string name = As3ClassNameOf(d.element);
        text += ("class " + name + " extends " + As3BaseClassOf(d.element) + "\n{\n").c_str();
        Select(registry, d.element, text, kEventMemberVariables);
        // The tables become public members of the child's class, where placeImage finds them as
        // image.frames, image.indices and image.places.
        if (const CAs3Timeline::Child* player = PlayerOf(players, d.element)) WriteTimelineTables(*player, text);
        text += ("public function " + name + "()\n{\n").c_str();
        Select(registry, d.element, text, kEventConstructorFirst);
        WriteChildCreation(d.element, false, text);
        Select(registry, d.element, text, kEventConstructorSecond);
        Select(registry, d.element, text, kEventConstructorThird);
        text += "}\n";
        Select(registry, d.element, text, kEventMemberFunctions);
        text += "}\n\n";
        WriteChildClasses(registry, d.element, text, players);
    }
}

// A frame with effects counts as needing the player even when it has no script text, so the result
// can be true with nothing registered.
bool WriteAs3FrameCode(CEventScripts& registry, CObject* document, CObject* frameObject, int32_t index, int32_t mode) {
    CFrame* frame = AsFrame(frameObject);
    if (frame == nullptr) return false;
    CArray* effects = frame->GetEffects();
    bool wrote = effects != nullptr && effects->Count() > 0;
    CArray* scripts = frame->GetScripts();
    std::string code;
    for (int32_t i = 0; scripts != nullptr && i < scripts->Count(); ++i) {
        CUnit* unit = scripts->ItemAt(i);
        if (unit == nullptr || !unit->IsA(kTypeActionScript)) continue;
        // The script's items (the actions of an actions object) write their lines before its own text.
        CString text;
        GatherSource(static_cast<CActionScript*>(unit), text);
        if (text.data[0] == 0) continue;
        code += text.data;
        code += "\n";
    }
    if (code.empty()) return wrote;
    // Frame 3 gives the name "Frame3" and the call "if (current_frame == 3) onFrame3 (_e);". The
    // body goes in for translation, while the call is finished ActionScript and is registered with
    // flag 0.
    std::string name = "Frame" + std::to_string(index);
    registry.AddEventScript(document, nullptr, kEventPlayerFunctions, mode, code.c_str(), name.c_str(), kScriptTranslate);
    std::string call = "if (current_frame == " + std::to_string(index) + ") on" + name + " (_e);\n";
    registry.AddEventScript(document, nullptr, kEventPlayerFrameStep, mode, call.c_str(), nullptr, 0);
    return true;
}

// Uses the position in the array as the frame number, so items that are not frames still count and
// the numbers match current_frame. Going through the frames in order also keeps the records of one
// frame adjacent, as placeImage requires. Only direct children of the document are covered.
std::vector<CAs3Timeline::Child> CollectPlayerRecords(CObject* document, CObject* frames) {
    std::vector<CAs3Timeline::Child> children;
    if (frames == nullptr || !frames->IsArray()) return children;
    auto* timeline = static_cast<CArray*>(frames);
    for (const CAs3Dependency& d : As3Dependencies(document)) {
        CAs3Timeline::Child child;
        child.element = d.element;
        child.exportName = As3ExportName(d.element);
        for (int32_t i = 0; i < timeline->Count(); ++i) {
            if (CFrame* frame = AsFrame(timeline->ItemAt(i))) AddFrameRecords(frame, i, d.element, child.records);
        }
        // Children that no frame places or removes are left out, so they get neither tables nor
        // placeImage calls.
        if (!child.records.empty()) children.push_back(child);
    }
    return children;
}
