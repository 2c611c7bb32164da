/*
 * Builds the ActionScript 3 text of a Flash 9 document class, along with a frame player made of
 * generated member variables, an enterFrame step, playback methods and placeImage.
 * WriteAs3TimelinePlayer puts the player into the event-script registry, and WriteAs3DocumentClass
 * later reads the registry back section by section, so the player has to be registered before the
 * class is written. WriteTimelineTables and PlacementMethod are two halves of one format: the
 * first lays out the arrays that the generated placeImage of the second walks at run time. Class
 * names are made unique through a list that the caller shares between calls.
 */
#include "codegen/as3_class_source.h"

#include "codegen/as3_classes.h"

#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/number_text.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "object/object.h"
#include "script/as3_catalogue.h"
#include "script/event_scripts.h"

namespace {

// One setter in PlacementMethod for each bit from 1 to 128. The bit order is also the order in
// which values are read from the table, so it has to agree with the flags and value order of
// MakePlaceRecord.
constexpr int32_t kPlaceFlagCount = 8;

// Registers finished ActionScript without a name and with flag 0, whereas the frame scripts in
// WriteAs3FrameCode are registered with kScriptTranslate.
void Add(CEventScripts& registry, CObject* document, int32_t kind, int32_t mode, const std::string& code) {
    registry.AddEventScript(document, nullptr, kind, mode, code.c_str(), nullptr, 0);
}

// Puts a backslash before quotes and backslashes so that a label cannot end its literal early: a"b
// is written as "a\"b".
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void WriteImportLines(const CStringList& imports, CCodeString& text) {
    for (int32_t i = 0; i < imports.Count(); ++i) {
        text += "import ";
        text += imports.GetAt(i);
        text += ";\n";
    }
    if (imports.Count() > 0) text += "\n";
}

void Select(CEventScripts& registry, CObject* object, CCodeString& text, int32_t selector) {
    registry.WriteEventScripts(object, text, selector);
}

// current_frame starts at -1 and next_frame at 0, so the first step sees a difference and enters
// frame 0. frame_labels and frame_numbers are parallel arrays, which getFrameNumber relies on; a
// label without a frame number gets 0 to keep them the same length.
std::string PlayerMembers(const CAs3Timeline& timeline) {
    std::string labels, numbers;
    for (size_t i = 0; i < timeline.labelNames.size(); ++i) {
        if (i > 0) {
            labels += ",";
            numbers += ",";
        }
        labels += Quoted(timeline.labelNames[i]);
        numbers += std::to_string(i < timeline.labelFrames.size() ? timeline.labelFrames[i] : 0);
    }
    std::string n = std::to_string(timeline.frameCount);
    return "public var next_frame:int = 0;\npublic var total_frames:int = " + n +
           ";\npublic var current_frame:int = -1;\npublic var is_playing:Boolean = " +
           (timeline.startPlaying ? "true" : "false") + ";\npublic var frame_labels:Array = [" + labels +
           "];\npublic var frame_numbers:Array = [" + numbers + "];\n";
}

// next_frame moves on before the placements and frame scripts run, so a stop or goto in a frame
// script has the last word on it. With 3 frames it goes 0, 1, 2 and back to 0. While stopped,
// next_frame stays equal to current_frame and nothing is placed again.
std::string PlayerStep(CEventScripts& registry, CObject* document, const CAs3Timeline& timeline) {
    std::string n = std::to_string(timeline.frameCount);
    std::string step = "var new_frame:Boolean = false;\nif (current_frame != next_frame){\ncurrent_frame = next_frame;\n"
                       "new_frame = true;}\nif (is_playing){\nif (++next_frame >= " + n +
                       ") next_frame = 0;}\nif (new_frame){\n";
    for (const CAs3Timeline::Child& child : timeline.children)
        if (!child.records.empty()) step += "placeImage (_elements." + child.exportName + ", current_frame);\n";
    // Collects the "if (current_frame == n)" calls that WriteAs3FrameCode registered, so that must
    // have run for the frames beforehand. They follow the placeImage calls, and a frame's script
    // therefore finds the children already placed.
    CCodeString frames;
    frames.exportMode = kExportFlash9Source;
    registry.WriteEventScripts(document, frames, kEventPlayerFrameStep);
    if (frames.data != nullptr) step += frames.data;
    return step + "}\n";
}

// A goto just sets next_frame; the jump happens at the next enterFrame step. stop sets next_frame
// back to current_frame because the step has already advanced it. getFrameNumber returns a value
// that is not a label unchanged, so numeric frames count from 0 like current_frame.
const char* const kPlaybackMethods =
    "public function play ():void { is_playing = true;}\n"
    "public function stop ():void { is_playing = false; next_frame = current_frame;}\n"
    "public function start ():void { is_playing = true; next_frame = 0;}\n"
    "public function gotoAndPlay (frame:*):void { is_playing = true; next_frame = getFrameNumber (frame);}\n"
    "public function gotoAndStop (frame:*):void { is_playing = false; next_frame = getFrameNumber (frame);}\n"
    "public function getFrameNumber (frame:*):int\n{\n"
    "var i:int = frame_labels.indexOf (frame);\n"
    "if (i == -1) return frame;\n"
    "return frame_numbers[i];\n}\n";

// The generated loop starts at the first record of the frame and goes on while the following
// entries have the same frame, so records of one frame must be adjacent in the tables. j advances
// only for bits that are set, since unset values are not stored. Scales and alpha are stored in
// percent and divided by 100 here.
std::string PlacementMethod() {
    static const char* const kSetters[kPlaceFlagCount] = {
        ") image.x = image.places[j++];\n",
        ") image.y = image.places[j++];\n",
        ") image.scaleX = image.places[j++] / 100;\n",
        ") image.scaleY = image.places[j++] / 100;\n",
        ") image.alpha = image.places[j++] / 100;\n",
        ") image.rotation = image.places[j++];\n",
        ") image.visible = image.places[j++];\n",
        ") image.play();}\n",
    };
    std::string text = "public function placeImage (image:*, frame:int):void\n{\n"
                       "var i:int = image.frames.indexOf(frame);\n"
                       "while (i > -1 && i < image.frames.length && image.frames[i] == frame){\n"
                       "var j:int = image.indices[i++];\n"
                       "var t:int = image.places[j++];\n";
    // The flag and a setter join into one line, such as "if (t & 4) image.scaleX = ...". The last
    // setter, for 128, takes no value and also carries the brace that closes the while loop.
    for (int32_t bit = 0; bit < kPlaceFlagCount; ++bit) text += "if (t & " + std::to_string(1 << bit) + kSetters[bit];
    return text + "}\n";
}

}  // namespace

// A prefix that is given, even an empty one, replaces the default. On a clash the trailing digits
// are dropped before counting from 1, with at least one character kept: if CBox2 is taken, CBox1
// is tried, then CBox2, then CBox3.
std::string AssignAs3ClassName(CObject* object, const char* prefix, bool document, CStringList& used) {
    CString name(prefix != nullptr ? prefix : document ? "" : "C");
    name.Append(object != nullptr && object->GetName() != nullptr ? object->GetName() : "");
    name.MakeClassName();
    std::string base = name.data;
    std::string unique = base;
    if (used.Find(unique.c_str()) >= 0) {
        while (base.size() > 1 && base.back() >= '0' && base.back() <= '9') base.pop_back();
        for (int32_t n = 1; used.Find(unique.c_str()) >= 0; ++n) unique = base + std::to_string(n);
    }
    used.Add(unique.c_str());
    return unique;
}

// Either Flash 9 mode bit is enough. A child with a single record does not call for a player by
// itself; a second record does, as the child then changes over time.
bool WriteAs3TimelinePlayer(CEventScripts& registry, CObject* document, const CAs3Timeline& timeline, int32_t mode) {
    if ((mode & (kExportFlash9Source | kExportFlash9Abc)) == 0) return false;
    bool needed = timeline.needsPlayer;
    for (const CAs3Timeline::Child& child : timeline.children) needed |= child.records.size() > 1;
    if (!needed) return false;
    Add(registry, document, kEventMemberVariables, mode, PlayerMembers(timeline));
    // PlayerStep reads the registry while it builds its text, so frame calls registered after this
    // point are not in the step.
    Add(registry, document, kEventEnterFrameHandler, mode, PlayerStep(registry, document, timeline));
    Add(registry, document, kEventMemberFunctions, mode, kPlaybackMethods);
    Add(registry, document, kEventMemberFunctions, mode, PlacementMethod());
    return true;
}

// Each indices entry is the offset of a record's flag word in places, and its values follow
// directly. Frame 0 with flags 3 and values 10, 20, then frame 5 with flags 64 and false, gives
// frames [0,5], indices [0,3] and places [3,10,20,64,false]. A child without records gets no
// tables.
void WriteTimelineTables(const CAs3Timeline::Child& child, CCodeString& text) {
    if (child.records.empty()) return;
    std::string frames, indices, places;
    int32_t at = 0;
    for (const CAs3PlaceRecord& record : child.records) {
        if (!frames.empty()) {
            frames += ",";
            indices += ",";
        }
        frames += std::to_string(record.frame);
        indices += std::to_string(at);
        if (!places.empty()) places += ",";
        places += std::to_string(record.flags);
        for (const std::string& value : record.values) places += "," + value;
        // One slot for the flag word plus one for each value, so the values vector must hold
        // exactly what the flags announce.
        at += 1 + static_cast<int32_t>(record.values.size());
    }
    text += ("public var frames:Array = [" + frames + "];\n").c_str();
    text += ("public var indices:Array = [" + indices + "];\n").c_str();
    text += ("public var places:Array = [" + places + "];\n\n").c_str();
}

// Strips the whole run of trailing CR and LF first, so the result does not depend on how the
// previous section ended. An empty text simply gets n breaks.
void EndTextWithLineBreaks(CCodeString& text, int32_t n) {
    int32_t end = text.length;
    while (end > 0 && (text.data[end - 1] == '\n' || text.data[end - 1] == '\r')) --end;
    text.Truncate(end);
    for (int32_t i = 0; i < n; ++i) text += "\n";
}

std::string TakeFrameListenerRegistration(CEventScripts& registry, CObject* document, int32_t mode, std::string& third) {
    // The registry writes the registration in the same mode as the constructor code, because the
    // search needs an exact text match. Without a match, third is left untouched.
    CCodeString listener;
    listener.exportMode = mode;
    registry.WriteEventListenerRegistration(document, listener, kEventEnterFrameHandler);
    const std::string line = listener.data != nullptr ? listener.data : "";
    const size_t at = line.empty() ? std::string::npos : third.find(line);
    if (at == std::string::npos) return std::string();
    third.erase(at, line.size());
    return line;
}

void WriteAs3ConstructorText(CEventScripts& registry, CObject* document, CCodeString& text) {
    Select(registry, document, text, kEventConstructorFirst);
    // Gathered in a separate buffer because the listener has to be cut out and written ahead of
    // the children, while the rest of this code comes after kEventConstructorSecond.
    CCodeString thirdText;
    thirdText.exportMode = text.exportMode;
    Select(registry, document, thirdText, kEventConstructorThird);
    std::string third = thirdText.data != nullptr ? thirdText.data : "";
    const std::string listener = TakeFrameListenerRegistration(registry, document, text.exportMode, third);
    if (!listener.empty()) text += listener.c_str();
    WriteChildCreation(document, true, text);
    Select(registry, document, text, kEventConstructorSecond);
    if (!third.empty()) text += third.c_str();
}

void WriteAs3DocumentClass(CEventScripts& registry, CObject* document, const char* className, bool playerFrames,
                           const std::vector<CAs3Timeline::Child>& players, CCodeString& text) {
    const CStringList& imports = registry.Lists().imports;
    text += "package\n{\n";
    WriteImportLines(imports, text);
    text += "public class ";
    text += className;
    text += " extends Sprite\n{\n";
    Select(registry, document, text, kEventMemberVariables);
    text += "public function ";
    text += className;
    text += "()\n{\n";
    WriteAs3ConstructorText(registry, document, text);
    text += "}\n";
    Select(registry, document, text, kEventMemberFunctions);
    if (playerFrames) registry.WriteEventListenerFunction(document, text, kEventPlayerFunctions);
    text += "}\n}\n\n";
    // Imports inside the package block do not reach classes declared after it, so the child
    // classes need them repeated here.
    WriteImportLines(imports, text);
    EndTextWithLineBreaks(text, 2);
    CString prototypes;
    WriteArrayMethodPrototypes(registry.Lists(), prototypes);
    if (prototypes.data != nullptr) text += prototypes.data;
    Select(registry, document, text, kEventGlobals);
    // Declared at file level so that the document class and the child classes share one _elements
    // object, through which constructors and the frame step address elements by export name.
    text += "var _elements:Object = new Object;\n";
    text += "var poll_objects:Array = new Array;\n\n";
    WriteChildClasses(registry, document, text, players);
    EndTextWithLineBreaks(text, 2);
    Select(registry, document, text, kEventClassDefinitions);
}
