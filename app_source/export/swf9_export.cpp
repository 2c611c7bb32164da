// The Flash 9 export drivers. Each prepares an export copy for its mode (0x80 for the built-in ABC
// compiler, 0x20 for ActionScript 3 source): names and instance paths, the run preparation and the
// class-script walk that fills the copy's event-script registry, the document's frame player; then the
// document class is compiled into one ABC block (SWF 9) or written as source.
#include "export/swf9_export.h"

#include <cstring>
#include <vector>

#include "codegen/abc_writer.h"
#include "codegen/as3_class_source.h"
#include "codegen/as3_classes.h"
#include "codegen/avm2_compiler.h"
#include "codegen/class_scripts.h"
#include "codegen/frame_code_hooks.h"
#include "core/byte_stream.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/paths.h"
#include "core/text_string.h"
#include "export/amf_writer.h"
#include "export/export_dispatch.h"
#include "export/export_progress.h"
#include "export/export_state.h"
#include "export/html_page.h"
#include "export/swf8_export.h"
#include "export/swf8_steps.h"
#include "export/swf9_pictures.h"
#include "export/swf9_script_methods.h"
#include "export/swf9_settings.h"
#include "object/array.h"
#include "object/child_passes.h"
#include "object/unit_messages.h"
#include "object/script_context.h"
#include "page/fields/edit_box.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/as3_catalogue.h"
#include "script/event_scripts.h"
#include "script/keyword_tables.h"
#include "script/script_context_host.h"
#include "swf/export_names.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline/project.h"
#include "timeline/project_run.h"

namespace {

// The run preparation of the export copy: the children too, without scroll tiles.
constexpr uint32_t kRunFlags = kPrepareChildren | kPrepareNoTiles;

// The registry of a Flash 9 export copy: an element a script names by name or path is written as the
// variable the export walk gave it, the one the class writers create it under.
class CFlash9EventScripts : public CEventScripts {
public:
    using CEventScripts::CEventScripts;
    const char* ElementExportName(CObject* object) override {
        const char* name = ExportWalkHooks().exportName != nullptr ? ExportWalkHooks().exportName(object) : nullptr;
        return name != nullptr && name[0] != 0 ? name : CEventScripts::ElementExportName(object);
    }
};

// The export copy of one run and what is kept beside it.
struct CFlash9Run {
    CProject* document = nullptr;
    CProject* copy = nullptr;
    CEventScripts* registry = nullptr;
    CSwfExport ex{true};
    std::string className;
    bool playerFrames = false;
    std::vector<CAs3Timeline::Child> players;
};

bool MakeCopy(CFlash9Run& run, double rate) {
    CProject* copy = MakeExportCopy(run.document, rate);
    if (copy == nullptr) return false;
    if (copy->eventScripts == nullptr) copy->eventScripts = new CFlash9EventScripts(copy);
    AddReference(copy);
    run.copy = copy;
    run.registry = copy->eventScripts;
    run.document->runCopy = copy;
    run.ex.frameRate = rate;
    run.ex.actionScript3 = true;
    AttachExportProgress(run.ex);
    AttachSwfExport(copy, &run.ex);
    return true;
}

// Canvas, owners, start state, the names in use (the script words first) and the instance paths.
void NameCopy(CFlash9Run& run, int32_t mode) {
    CProject* copy = run.copy;
    copy->ApplyBitmapSize();
    copy->SetOwners(nullptr, nullptr, nullptr, nullptr);
    copy->SaveStartState(true);
    std::vector<std::string> words;
    CollectScriptKeywords(words);
    CStringList& used = run.registry->UsedNames();
    for (const std::string& word : words) {
        used.Add(word.c_str());
        run.ex.RegisterExportName(word.c_str(), 0);
    }
    run.className = AssignAs3ClassName(copy, nullptr, true, used);
    BeginAs3Classes(used);
    AssignExportPaths(run.ex, copy, static_cast<uint32_t>(mode));
}

// With writeAssets the elements write their asset files (the source written to disk embeds them).
void AssembleCopy(CFlash9Run& run, int32_t mode, CScriptContext& ctx, bool writeAssets = false) {
    AddScriptImport(run.registry->Lists(), "flash.display.Sprite");
    AddScriptImport(run.registry->Lists(), "flash.events.Event");
    run.copy->PrepareRun(kRunFlags, mode, &ctx);
    run.copy->SetOwners(nullptr, nullptr, nullptr, nullptr);
    if (writeAssets)
        AssembleClassScripts(run.copy, mode, 0x1, &ctx);
    else
        AssembleClassScriptsOf(run.copy, mode, &ctx);
}

// The frames of the document's timeline for the frame player: their number and labels.
CAs3Timeline CollectTimeline(CFlash9Run& run, double rate, int32_t mode) {
    CAs3Timeline timeline;
    CProject* copy = run.copy;
    CMovie* movie = AsMovie(copy);
    CAnimateFrames* animation = AsAnimateFrames(copy);
    if (movie != nullptr || animation != nullptr) copy->GetOrCreateBuildArray()->ClearArray(0);
    if (movie != nullptr)
        movie->MakeTimelineCode(0, rate, static_cast<uint32_t>(mode));
    else if (animation != nullptr)
        animation->BuildTimeline(nullptr, rate, static_cast<uint32_t>(mode));
    CUnit* build = copy->GetBuildArray();
    if (build != nullptr && build->IsObject() && build->IsArray()) {
        auto* frames = static_cast<CArray*>(build);
        timeline.frameCount = frames->Count();
        for (int32_t i = 0; i < timeline.frameCount; ++i) {
            // A named frame is a label: a frame-label event names its frame, as a scene names its first.
            CFrame* frame = AsFrame(frames->GetFrame(i));
            if (frame == nullptr || frame->GetName() == nullptr || frame->GetName()[0] == 0) continue;
            timeline.labelNames.push_back(frame->GetName());
            timeline.labelFrames.push_back(i);
        }
    }
    // Every frame writes its part of the player; a frame with records or scripts needs the player.
    if (build != nullptr && build->IsObject() && build->IsArray())
        for (int32_t i = 0; i < timeline.frameCount; ++i) {
            CUnit* frame = static_cast<CArray*>(build)->GetFrame(i);
            if (frame != nullptr && frame->IsObject() &&
                WriteAs3FrameCode(*run.registry, copy, static_cast<CObject*>(frame), i, mode))
                timeline.needsPlayer = true;
            run.ex.RefreshFrameProgress(i);
        }
    timeline.startPlaying = !copy->CanStartPlay() || copy->GetStartPlayFlag();
    run.players = CollectPlayerRecords(copy, build != nullptr && build->IsObject() ? static_cast<CObject*>(build) : nullptr);
    timeline.children = run.players;
    copy->RestoreStartState(true);
    return timeline;
}

void PreparePlayer(CFlash9Run& run, double rate, int32_t mode) {
    CAs3Timeline timeline = CollectTimeline(run, rate, mode);
    run.playerFrames = WriteAs3TimelinePlayer(*run.registry, run.copy, timeline, mode);
}

void EndCopy(CFlash9Run& run) {
    CProject* copy = run.copy;
    if (copy == nullptr) return;
    copy->StopRun(true);
    copy->PrepareRun(kPrepareChildren | kPrepareLeaveRun, kExportFlash9Abc, nullptr);
    copy->EndRun();
    ReportRunErrors(copy);
    EndAs3Classes();
    AttachSwfExport(copy, nullptr);
    run.document->runCopy = nullptr;
    ReleaseReference(copy);
    run.copy = nullptr;
}

// ---- the ABC of the document class ----

// Appends the compiled text to out; false after a reported error.
bool CompileText(const char* text, CAbcWriter& writer, CAvm2MethodCode& out, CObject* owner, CScriptContext& ctx,
                 int32_t variableMode = kAvm2VariablesInRegisters) {
    if (text == nullptr || text[0] == 0) return true;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text);
    bool ok = CompileScriptToAvm2(script, writer, out, owner, &ctx, variableMode);
    ReleaseReference(script);
    return ok;
}

// The functions of the text become methods of the class being compiled; false after a reported error.
bool CompileMethodText(const std::string& text, CAbcWriter& writer, CObject* owner, int32_t scopeDepth,
                       CScriptContext& ctx) {
    if (text.empty()) return true;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text.c_str());
    bool ok = true;
    CompileMethodsToAvm2(script, writer, owner, scopeDepth, &ctx, ok);
    ReleaseReference(script);
    return ok;
}

// The class definitions registered for the object (registered and add-on classes); false after a
// reported error.
bool CompileClassText(const std::string& text, CAbcWriter& writer, CObject* owner, CScriptContext& ctx) {
    if (text.empty()) return true;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text.c_str());
    bool ok = CompileClassesToAvm2(script, writer, owner, &ctx);
    ReleaseReference(script);
    return ok;
}

std::string Selected(CFlash9Run& run, CObject* object, int32_t selector) {
    CCodeString text;
    text.exportMode = kExportFlash9Abc;
    run.registry->WriteEventScripts(object, text, selector);
    return text.data != nullptr ? text.data : "";
}

// _elements.root = this;
void SetElementsRoot(CAbcWriter& writer, CAvm2MethodCode& body) {
    body.code.WriteByte(0x60);
    body.code.WriteU30(writer.PublicName("_elements"));
    body.code.WriteByte(0xD0);
    body.code.WriteByte(0x61);
    body.code.WriteU30(writer.PublicName("root"));
    if (body.maxStack < 2) body.maxStack = 2;
}

// The member variables of the class (a child's frame tables too): slots set by the instance
// initialiser.
std::string MemberVariables(CFlash9Run& run, CObject* object) {
    std::string text = Selected(run, object, kEventMemberVariables);
    for (const CAs3Timeline::Child& child : run.players) {
        if (child.element != object) continue;
        CCodeString tables;
        tables.exportMode = kExportFlash9Abc;
        WriteTimelineTables(child, tables);
        if (tables.data != nullptr) text += tables.data;
    }
    return text;
}

// The member functions of the class: its own, its event listeners and, for the document, the frame
// player's frame functions.
std::string MemberFunctions(CFlash9Run& run, CObject* object, bool document) {
    std::string text = Selected(run, object, kEventMemberFunctions);
    if (document && run.playerFrames) {
        CCodeString frames;
        frames.exportMode = kExportFlash9Abc;
        run.registry->WriteEventListenerFunction(object, frames, kEventPlayerFunctions);
        if (frames.data != nullptr) text += frames.data;
    }
    return text;
}

// The instance properties and methods a Sprite has from its library classes: a method or variable of
// the same name in an exported class would override them illegally, and the player refuses the block.
bool IsSpriteMember(const char* name) {
    static const char* const kMembers[] = {
        // Sprite
        "buttonMode", "dropTarget", "graphics", "hitArea", "soundTransform", "useHandCursor", "startDrag",
        "stopDrag",
        // DisplayObjectContainer
        "mouseChildren", "numChildren", "tabChildren", "textSnapshot", "addChild", "addChildAt",
        "areInaccessibleObjectsUnderPoint", "contains", "getChildAt", "getChildByName", "getChildIndex",
        "getObjectsUnderPoint", "removeChild", "removeChildAt", "removeChildren", "setChildIndex", "swapChildren",
        "swapChildrenAt", "stopAllMovieClips",
        // InteractiveObject
        "accessibilityImplementation", "contextMenu", "doubleClickEnabled", "focusRect", "mouseEnabled",
        "tabEnabled", "tabIndex",
        // DisplayObject
        "accessibilityProperties", "alpha", "blendMode", "blendShader", "cacheAsBitmap", "filters", "height",
        "loaderInfo", "mask", "mouseX", "mouseY", "name", "opaqueBackground", "parent", "root", "rotation",
        "rotationX", "rotationY", "rotationZ", "scale9Grid", "scaleX", "scaleY", "scaleZ", "scrollRect", "stage",
        "transform", "visible", "width", "x", "y", "z", "getBounds", "getRect", "globalToLocal", "globalToLocal3D",
        "hitTestObject", "hitTestPoint", "local3DToGlobal", "localToGlobal",
        // EventDispatcher
        "addEventListener", "dispatchEvent", "hasEventListener", "removeEventListener", "willTrigger"};
    for (const char* member : kMembers)
        if (strcmp(member, name) == 0) return true;
    return false;
}

// Reports each instance method or variable of the class being compiled that a Sprite already has;
// false when there is one.
bool CheckSpriteMembers(const CAbcWriter& writer, const std::string& className, CScriptContext& ctx) {
    bool ok = true;
    for (int32_t i = 0; i < writer.pendingMethodNames.Count(); ++i) {
        const char* name = writer.pendingMethodNames.GetAt(i);
        if ((writer.pendingMethodFlags.GetInt(i) & kAbcStaticMember) != 0 || name == nullptr || !IsSpriteMember(name))
            continue;
        ReportUnitError(&ctx, "The function '%s' of '%s' has the name of a Sprite property and cannot be exported for Flash 9",
                        name, className.c_str());
        ok = false;
    }
    for (int32_t i = 0; i < writer.pendingSlotNames.Count(); ++i) {
        const char* name = writer.pendingSlotNames.GetAt(i);
        if ((writer.pendingSlotFlags.GetInt(i) & kAbcStaticMember) != 0 || name == nullptr || !IsSpriteMember(name))
            continue;
        ReportUnitError(&ctx, "The variable '%s' of '%s' has the name of a Sprite property and cannot be exported for Flash 9",
                        name, className.c_str());
        ok = false;
    }
    return ok;
}

// A class of the export: its instance initialiser runs the member initialisers, the base constructor,
// the constructor parts with the child creation lines between them; its class initialiser only
// enters its scope; its member functions and event listeners become methods. The children's classes
// follow. False after a reported error.
bool CompileAs3Class(CFlash9Run& run, CObject* object, const std::string& name, bool document, CAbcWriter& writer,
                     CScriptContext& ctx) {
    writer.AddGlobal(name.c_str(), kAbcTraitClass);
    writer.AddMultinames(run.registry->Lists().imports);
    // An edit box is a text field; every other element a sprite holding its picture and children.
    const char* base = !document && AsEditBox(object) != nullptr ? "TextField" : "Sprite";
    int32_t depth = writer.GetClassScopeDepth(base);
    writer.ClearPendingTraits();
    // The element's own picture (a button's: the pictures of its state sets, which its constructor
    // creates) is bound to its class before any code names it.
    std::string picture;
    if (!document) picture = Swf9PictureCreation(DefineSwf9ElementPicture(run.ex, object, writer, run.registry->UsedNames()));
    CAvm2MethodCode body;
    static const uint8_t kEnter[] = {0xD0, 0x30};
    body.code.WriteBytes(kEnter, sizeof kEnter);
    bool ok = CompileText(MemberVariables(run, object).c_str(), writer, body, object, ctx, kAvm2VariablesAsMembers);
    static const uint8_t kSuper[] = {0xD0, 0x49, 0x00};
    body.code.WriteBytes(kSuper, sizeof kSuper);
    if (body.maxStack < 1) body.maxStack = 1;
    ok &= CompileText(Selected(run, object, kEventConstructorFirst).c_str(), writer, body, object, ctx);
    if (document) SetElementsRoot(writer, body);
    // What the element draws itself lies below its children.
    std::string constructor;
    // The player enters each frame before the elements' own frame code runs: enterFrame reaches
    // listeners in the order they were added, so the document's is added before any child exists.
    std::string third = Selected(run, object, kEventConstructorThird);
    if (document) constructor = TakeFrameListenerRegistration(*run.registry, object, kExportFlash9Abc, third);
    if (!document) constructor = picture;
    CCodeString creation;
    creation.exportMode = kExportFlash9Abc;
    WriteChildCreation(object, false, creation);
    if (creation.data != nullptr) constructor += creation.data;
    constructor += Selected(run, object, kEventConstructorSecond);
    constructor += third;
    ok &= CompileText(constructor.c_str(), writer, body, object, ctx);
    body.code.WriteByte(0x47);
    int32_t init = writer.AddMethodBody(nullptr, body.code, depth, body.maxStack, body.localCount, 1 + body.scopeDepth);
    CByteStream classCode;
    static const uint8_t kClassInit[] = {0xD0, 0x30, 0x47};
    classCode.WriteBytes(kClassInit, sizeof kClassInit);
    int32_t classInit = writer.AddMethodBody(nullptr, classCode, depth - 1, 1, 1, 1);
    ok &= CompileMethodText(MemberFunctions(run, object, document), writer, object, depth + 1, ctx);
    ok &= CheckSpriteMembers(writer, name, ctx);
    writer.AddClass(name.c_str(), base, init, classInit, document);
    writer.ClearPendingTraits();
    for (const CAs3Dependency& d : As3Dependencies(object)) {
        ok &= CompileAs3Class(run, d.element, As3ClassNameOf(d.element), false, writer, ctx);
        run.ex.RefreshProgress();
    }
    return ok;
}

void AddBackground(CProject* document, CSwfMovie& movie) {
    uint8_t rgba[4] = {0, 0, 0, 255};
    document->GetBackgroundColorBytes(rgba);
    CSwfRgba colour;
    colour.red = rgba[0];
    colour.green = rgba[1];
    colour.blue = rgba[2];
    colour.hasAlpha = false;
    movie.AddRecord(MakeSwfSetBackgroundColor(colour));
}

bool WriteMovieFile(CSwfMovie& movie, const char* path, int32_t version, int32_t width, int32_t height, double rate) {
    CByteStream bytes;
    if (!movie.WriteToStream(bytes, version, width * 20, height * 20, rate)) return false;
    return WriteExportFileSafely(path, std::string(reinterpret_cast<const char*>(bytes.data), bytes.length));
}

// The records of the file into the movie; false when the classes cannot make a valid block.
bool BuildSwf9Movie(CFlash9Run& run, CSwfMovie& movie, CScriptContext& ctx) {
    const char* security = run.document->GetTextProperty("swf_security");
    movie.AddRecord(MakeSwfFileAttributes(security != nullptr ? security : "local", true));
    AddBackground(run.document, movie);
    AssembleCopy(run, kExportFlash9Abc, ctx);
    PreparePlayer(run, run.copy->runFrameRate, kExportFlash9Abc);
    CAbcWriter writer;
    writer.Init();
    writer.AddGlobal("_elements", kAbcTraitSlot);
    writer.AddGlobal("poll_objects", kAbcTraitSlot);
    writer.AddMultinames(run.registry->Lists().imports);
    writer.ClearPendingTraits();
    bool ok = CompileClassText(Selected(run, run.copy, kEventClassDefinitions), writer, run.copy, ctx);
    ok &= CompileAs3Class(run, run.copy, run.className, true, writer, ctx);
    // The script initialiser makes the globals after the classes: the shared objects, the movie's own
    // global snippets, then the script language's Array methods its code calls, set on Array.prototype.
    CAvm2MethodCode globals;
    std::string text = "_elements = new Object();\npoll_objects = new Array();\n" + Selected(run, run.copy, kEventGlobals);
    CString prototypes;
    WriteArrayMethodPrototypes(run.registry->Lists(), prototypes, false);
    if (prototypes.data != nullptr) text += prototypes.data;
    CompileText(text.c_str(), writer, globals, run.copy, ctx);
    CAbcScriptPrologue prologue;
    prologue.code = &globals.code;
    prologue.maxStack = globals.maxStack;
    prologue.localCount = globals.localCount;
    prologue.scopeDepth = 1 + globals.scopeDepth;
    writer.BuildScript(&prologue);
    if (!ok || writer.failed) return false;
    movie.AddRecord(MakeSwfDoAbc(writer));
    movie.AddRecord(MakeSwfSymbolClass(writer));
    movie.AddRecord(new CSwfShowFrame);
    return true;
}

bool WriteActionScriptHook(CProject* document) { return WriteActionScriptFile(document); }

// The source of the document into text; with write, the movies the export queued are written as
// version 9 files too. False when nothing was generated or a queued movie could not be written.
bool GenerateSource(CProject* document, std::string& text, bool write) {
    CScriptContext ctx;
    if (!BeginDocumentExport(document, ctx)) return false;
    double rate = ProjectFrameRate(document);
    CFlash9Run run;
    run.document = document;
    bool made = MakeCopy(run, rate);
    if (made) {
        NameCopy(run, kExportFlash9Source);
        AssembleCopy(run, kExportFlash9Source, ctx, write);
        PreparePlayer(run, rate, kExportFlash9Source);
        CCodeString source;
        source.exportMode = kExportFlash9Source;
        WriteAs3DocumentClass(*run.registry, run.copy, run.className.c_str(), run.playerFrames, run.players, source);
        source.FormatCode(kFormatIndent, "\t");
        if (source.data != nullptr) text += source.data;
        if (write && !WriteExternalSwfMovies(run.ex, document, 9, rate)) made = false;
        EndCopy(run);
    }
    CloseProgressWindow();
    EndDocumentExport(document);
    return made;
}

}  // namespace

bool WriteExternalSwfMovies(CSwfExport& ex, CProject* document, int32_t version, double rate) {
    bool ok = true;
    const std::vector<CObject*>& queue = ex.ExternalSwfMovies();
    for (size_t i = queue.size(); i-- > 0;) {
        CProject* movie = AsProject(queue[i]);
        CSwfExport* own = movie != nullptr ? movie->swfExport : nullptr;
        if (own == nullptr || own == &ex || own->movie == nullptr) continue;
        int32_t width = 0, height = 0;
        ExportCanvasSize(movie, width, height);
        CString path(movie->GetExportFileName());
        if (!WriteMovieFile(*own->movie, path.data, version, width, height, rate)) {
            ok = false;
            continue;
        }
        AddExportFile(document, path.data);
    }
    return ok;
}

bool ExportSwf9(CProject* document) {
    CScriptContext ctx;
    if (!BeginDocumentExport(document, ctx)) return false;
    double rate = ProjectFrameRate(document);
    document->runFrameRate = rate;
    CString path(document->GetExportFileName());
    bool written = false;
    bool externals = true;
    CFlash9Run run;
    run.document = document;
    if (MakeCopy(run, rate)) {
        NameCopy(run, kExportFlash9Abc);
        CSwfMovie& movie = *run.ex.movie;
        if (BuildSwf9Movie(run, movie, ctx)) {
            int32_t width = 0, height = 0;
            ExportCanvasSize(document, width, height);
            written = WriteMovieFile(movie, path.data, ProjectSwfVersion(document), width, height,
                                     GetExportFrameRate(document));
        }
        if (written) {
            TrustFolderInFlashPlayer(path.data);
            AddExportFile(document, path.data);
            externals = WriteExternalSwfMovies(run.ex, document, ProjectSwfVersion(document),
                                               GetExportFrameRate(document));
        }
        EndCopy(run);
    }
    CloseProgressWindow();
    EndDocumentExport(document);
    return written && externals;
}

bool GenerateActionScript(CProject* document, std::string& text) { return GenerateSource(document, text, false); }

bool WriteActionScriptFile(CProject* document) {
    CFilePath path(document->GetExportFileName());
    path.AddDefaultExtension("as");
    document->SetExportFileName(path.data, 0);
    std::string text;
    if (!GenerateSource(document, text, true)) return false;
    return WriteExportFileSafely(path.data, text);
}

void RegisterSwf9Export() {
    ExportFormatHooks().exportSwf9 = &ExportSwf9;
    ExportFormatHooks().writeActionScriptFile = &WriteActionScriptHook;
    RegisterExportSettingsMethods();
    RegisterExportScriptMethods();
    SetExportModeMaskSource(&ProjectExportModeMask);
    InstallAs3ClassRecorder();
}
