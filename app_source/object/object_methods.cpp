/*
 * Implements the methods that scripts can call on objects. RegisterObjectMethods hands a table of
 * names and handlers to a prototype; a handler then gets the unit and the call, reads its
 * arguments from the call, works on the object, and answers with a unit or null. Methods that
 * belong to other parts go through Served, which looks for an installed service by name at each
 * call and otherwise gives a neutral answer. The service list and the script class texts are the
 * state kept here, and both are filled from outside through their Set functions.
 */
#include "object/object_methods.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/file.h"
#include "core/number_text.h"
#include "object/array.h"
#include "object/editor_commands.h"
#include "object/explorer.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/object_names.h"
#include "object/object_paths.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/selection.h"
#include "object/type_ids.h"
#include "object/type_tests.h"
#include "object/undo.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "values/unit_methods.h"
#include "values/value_units.h"

// ---------------------------------------------------------------------------------------------
// Services of other parts

namespace {

// The list is built on the first call, so a service can be installed from another file's static
// initializer without depending on the order in which files are initialized. Callers get the list
// itself and change it in place.
std::vector<std::pair<std::string, MethodHandler>>& Services() {
    static std::vector<std::pair<std::string, MethodHandler>> list;
    return list;
}

}  // namespace

// Installs, replaces or removes one service. A name appears at most once in the list, because an
// existing entry is overwritten in place; a null handler erases the entry, and does nothing when
// the name is unknown. The name is copied into the list, so the caller's text need not outlive the
// call.
void SetObjectMethodService(const char* methodName, MethodHandler handler) {
    auto& list = Services();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == methodName) {
            if (handler == nullptr)
                list.erase(it);
            else
                it->second = handler;
            // Erasing has made the iterator stale, so the walk must stop here and not go on to the
            // next entry.
            return;
        }
    }
    if (handler != nullptr) list.emplace_back(methodName, handler);
}

namespace {
// Both functions in it are null until SetScriptClassTexts runs, which is why getDialog and
// getScript test theirs before calling it.
ScriptClassTexts g_scriptClassTexts = {};
}  // namespace

void SetScriptClassTexts(const ScriptClassTexts& texts) { g_scriptClassTexts = texts; }

// Compares by characters, not by address, and answers null both for a null name and for one
// without a service. Served takes that null as the sign to use its fallback.
MethodHandler FindObjectMethodService(const char* methodName) {
    if (methodName == nullptr) return nullptr;
    for (auto& entry : Services())
        if (entry.first == methodName) return entry.second;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Handlers

namespace {

// The cast is unchecked: these handlers may only be registered on prototypes whose units really
// are CObjects.
CObject* Self(CUnit* self) { return static_cast<CObject*>(self); }
CUnit* Bool(bool b) { return NewBooleanUnit(b); }
// A null text becomes an empty string unit, so handlers can pass on a getter's answer without
// testing it first.
CUnit* Text(const char* text) { return NewStringUnit(text != nullptr ? text : ""); }
CUnit* Number(double x) { return NewNumberUnit(x); }
void Update(CObject* object, uint32_t flags) { object->Update(flags); }

// Neutral answers of methods whose owning part has not installed its handler.
CUnit* NullResult(CUnit*, CMethodCall&) { return nullptr; }
CUnit* FalseResult(CUnit*, CMethodCall&) { return Bool(false); }
CUnit* EmptyText(CUnit*, CMethodCall&) { return Text(""); }
CUnit* ZeroNumber(CUnit*, CMethodCall&) { return Number(0); }

// A method served by the part that owns it, else by the fallback.
template <CUnit* (*Fallback)(CUnit*, CMethodCall&)>
CUnit* Served(CUnit* self, CMethodCall& call) {
    // The lookup happens at each call, not at registration, so a service installed later takes
    // effect from the next call, and removing it brings the fallback back. The fallback is a
    // template argument so that each Served version is still a plain function a table row can
    // point to.
    MethodHandler handler = FindObjectMethodService(call.methodName);
    if (handler != nullptr) return handler(self, call);
    return Fallback(self, call);
}

CUnit* Object_getFileName(CUnit* self, CMethodCall&) { return Text(Self(self)->GetFileName()); }
CUnit* Object_getLoadFileName(CUnit* self, CMethodCall&) { return Text(Self(self)->GetLoadFileName()); }
CUnit* Object_getExportFileName(CUnit* self, CMethodCall&) { return Text(Self(self)->GetExportFileName()); }

CUnit* Object_setFileName(CUnit* self, CMethodCall& call) {
    Self(self)->SetFileName(call.ArgText(0), 0);
    return nullptr;
}
CUnit* Object_setLoadFileName(CUnit* self, CMethodCall& call) {
    Self(self)->SetLoadFileName(call.ArgText(0), 0);
    return nullptr;
}
CUnit* Object_setExportFileName(CUnit* self, CMethodCall& call) {
    Self(self)->SetExportFileName(call.ArgText(0), 0);
    return nullptr;
}
// The export name with its file part in lower case.
CUnit* Object_setExportUrlName(CUnit* self, CMethodCall& call) {
    Self(self)->SetExportFileName(call.ArgText(0), 8);
    return nullptr;
}

CUnit* Object_getDialog(CUnit* self, CMethodCall& call) {
    // The hook writes its answer into this local text. Without a hook, the method answers with the
    // text as it was created.
    CString text;
    if (g_scriptClassTexts.dialog) g_scriptClassTexts.dialog(Self(self), text, call);
    return Text(text.data);
}

CUnit* Object_getDialogName(CUnit* self, CMethodCall&) { return Text(Self(self)->GetPropertiesPage()); }

CUnit* Object_getTitle(CUnit* self, CMethodCall&) { return Text(PathBaseName(Self(self)->GetName())); }

// Answers with a readable size: whole bytes below 10000, then kilobytes or megabytes cut, not
// rounded, to one decimal. The limits are decimal but the units are 1024-based, so 1000000 bytes
// come out as 0.9 megabytes.
CUnit* Object_getExportFileSize(CUnit* self, CMethodCall&) {
    std::string name = Self(self)->GetExportFileName();
    // An object without an export name counts as size 0 without asking the file system, and a
    // negative answer from FileSizeOf is turned into 0 as well.
    int32_t n = name.empty() ? 0 : FileSizeOf(name.c_str());
    if (n < 0) n = 0;
    std::string text;
    if (n < 10000) {
        text = std::to_string(n) + " bytes";
    } else if (n < 1000000) {
        // Dividing by 102.4 gives tenths of a kilobyte, which floor cuts before the division by
        // 10. For 123456 bytes that is 1205.6, then 1205, then 120.5 kilobytes.
        text = std::string(RealToShortText(std::floor(n / 102.4) / 10)) + " kilobytes";
    } else {
        // The same steps in tenths of a megabyte: 5000000 bytes give 47.68, then 47, then 4.7
        // megabytes.
        text = std::string(RealToShortText(std::floor(n / 104857.6) / 10)) + " megabytes";
    }
    return Text(text.c_str());
}

// Answers an empty text both when the object lacks the property and when the property holds null.
// The pointer may belong to the property's value, so the callers copy it into a std::string at
// once.
const char* ExportExtension(CUnit* self) {
    CObject* object = Self(self);
    int32_t index = object->FindProperty("export_extension");
    if (index < 0) return "";
    CUnit* value = object->PropertyValue(index);
    return value != nullptr ? value->AsText(nullptr) : "";
}

// True when one of the arguments equals the extension exactly, case included; with no arguments it
// is false. An object without an extension matches an empty argument, because both texts are then
// empty.
CUnit* Object_isExportExtension(CUnit* self, CMethodCall& call) {
    std::string extension = ExportExtension(self);
    for (int32_t i = 0; i < call.ArgCount(); ++i)
        if (extension == call.ArgText(i)) return Bool(true);
    return Bool(false);
}

CUnit* Object_isScriptExport(CUnit* self, CMethodCall&) {
    std::string extension = ExportExtension(self);
    return Bool(extension == "as" || extension == "cs");
}

CUnit* Object_setName(CUnit* self, CMethodCall& call) {
    Self(self)->SetName(call.ArgText(0), 0);
    return nullptr;
}

CUnit* Object_setDefaultName(CUnit* self, CMethodCall&) {
    Self(self)->SetDefaultName();
    return nullptr;
}

CUnit* Object_removePaths(CUnit* self, CMethodCall&) {
    // The paths are removed from the root of the tree, not just from this object, while the update
    // that follows starts at this object.
    Self(self)->GetRoot()->RemovePaths();
    Update(Self(self), 1);
    return nullptr;
}

CUnit* Object_isProperty(CUnit* self, CMethodCall& call) {
    // FindProperty answers an index, with -1 for a missing name, so the property at index 0 still
    // counts as found.
    return Bool(Self(self)->FindProperty(call.ArgText(0)) != -1);
}

CUnit* Object_hasOwnProperty(CUnit* self, CMethodCall& call) { return Bool(self->HasProperty(call.ArgText(0))); }

CUnit* Object_getProperty(CUnit* self, CMethodCall& call) { return self->GetProperty(call.ArgText(0), call.ctx); }

CUnit* Object_setProperty(CUnit* self, CMethodCall& call) {
    // A property the call creates keeps a copy of its name: the argument's text dies with the call.
    Self(self)->SetPropertyUnit(call.ArgText(0), call.Arg(1), kSetInternName, call.ctx);
    return nullptr;
}

CUnit* Object_getPropertyName(CUnit* self, CMethodCall& call) {
    CObject* object = Self(self);
    int32_t index = call.ArgInteger(0);
    // Valid indexes run from 0 to the count less one: with 5 properties, index 5 is reported as
    // out of range 5. Unlike getActivePropertyName, which answers null quietly, this method
    // reports a script error first. The message is cut to 1024 bytes by snprintf.
    if (index < 0 || index >= object->PropertyCount()) {
        std::snprintf(MessageBuffer(), 1024, "{%s}%s property index %d out of range %d", object->GetClassName(),
                      object->GetName(), index, object->PropertyCount());
        ReportScriptError(MessageBuffer(), call.ctx);
        return nullptr;
    }
    return Text(object->PropertyName(index));
}

CUnit* Object_propertyCount(CUnit* self, CMethodCall&) { return Number(Self(self)->PropertyCount()); }

// Either flag is enough. getActivePropertyName and activePropertyCount must both use this one
// test, otherwise a script that loops up to the count would miss names or run past the last one.
bool IsSavedProperty(CObject* object, int32_t i) { return (object->PropertyFlags(i) & (kPropSaved | kPropSavedInRun)) != 0; }

CUnit* Object_getActivePropertyName(CUnit* self, CMethodCall& call) {
    CObject* object = Self(self);
    // Here n is a position among the saved properties only, not a property index. It is counted
    // down at each saved property passed. If properties 0, 2 and 3 are saved, then n = 1 drops to
    // 0 at property 0, property 1 is skipped, and the name of property 2 is the answer.
    int32_t n = call.ArgInteger(0);
    if (n < 0) return nullptr;
    for (int32_t i = 0; i < object->PropertyCount(); ++i) {
        if (!IsSavedProperty(object, i)) continue;
        if (n == 0) return Text(object->PropertyName(i));
        --n;
    }
    // Reached when n is not below the number of saved properties; a script can take this null as
    // the end of the list.
    return nullptr;
}

CUnit* Object_activePropertyCount(CUnit* self, CMethodCall&) {
    CObject* object = Self(self);
    int32_t n = 0;
    for (int32_t i = 0; i < object->PropertyCount(); ++i)
        if (IsSavedProperty(object, i)) ++n;
    return Number(n);
}

CUnit* Object_hasObjectProperties(CUnit* self, CMethodCall&) {
    CObject* object = Self(self);
    for (int32_t i = 0; i < object->PropertyCount(); ++i) {
        CUnit* value = object->PropertyValue(i);
        // A property may hold null, so the value is tested before it is asked for its kind. The
        // first object found settles the answer.
        if (value != nullptr && value->IsObject()) return Bool(true);
    }
    return Bool(false);
}

CUnit* Object_getScript(CUnit* self, CMethodCall& call) {
    // A wrong first or second argument ends the method with null and without a report from here.
    CUnit* project = call.ArgOfType(0, 240);
    if (project == nullptr) return nullptr;
    CUnit* object = call.ArgObject(1);
    if (object == nullptr) return nullptr;
    // The third argument is the starting text, which the hook receives and may change. With no
    // hook installed, the script gets that text back as it gave it.
    CString code(call.ArgText(2));
    if (g_scriptClassTexts.script)
        g_scriptClassTexts.script(Self(self), code, static_cast<CObject*>(project), static_cast<CObject*>(object), call);
    return Text(code.data);
}

CUnit* Object_getRoot(CUnit* self, CMethodCall&) { return Self(self)->GetRoot(); }
// The names cross here: a script's getProject is answered by GetMovie, while getRootProject is
// answered by GetProject.
CUnit* Object_getProject(CUnit* self, CMethodCall&) { return Self(self)->GetMovie(); }
CUnit* Object_getRootProject(CUnit* self, CMethodCall&) { return Self(self)->GetProject(nullptr); }
CUnit* Object_getParent(CUnit* self, CMethodCall&) { return Self(self)->GetParent(); }

// Serves getRootLink and getProjectLink, which differ only in the path form they ask for. A script
// can give a path text to resolveLink, which looks it up with FindByPath starting from its own
// object.
CUnit* PathText(CObject* object, int32_t form) {
    CString path;
    object->GetPath(path, form, nullptr, true);
    return Text(path.data);
}
CUnit* Object_getRootLink(CUnit* self, CMethodCall&) { return PathText(Self(self), kPathRoot); }
CUnit* Object_getProjectLink(CUnit* self, CMethodCall&) { return PathText(Self(self), kPathProject); }
CUnit* Object_resolveLink(CUnit* self, CMethodCall& call) { return Self(self)->FindByPath(call.ArgText(0)); }

CUnit* Object_getParentList(CUnit* self, CMethodCall&) {
    CObject* object = Self(self);
    auto* list = new CArray(true);
    // Each entry holds a reference, so a list a script keeps never points at a freed object.
    for (int32_t i = 0; i < object->ReferrerCount(); ++i)
        list->AddUnit(object->ReferrerAt(i), -1, 0);
    // Referrers come first, then containers. The two lists are joined without a check for
    // duplicates here, so an object that stands in both is offered to the array twice.
    for (int32_t i = 0; i < object->ContainerCount(); ++i)
        list->AddUnit(object->ContainerAt(i), -1, 0);
    return list;
}

CUnit* Object_hasParents(CUnit* self, CMethodCall&) { return Bool(Self(self)->HasParents()); }
CUnit* Object_hasParentProject(CUnit* self, CMethodCall&) { return Bool(Self(self)->GetParentMovie() != nullptr); }

CUnit* Object_clearParents(CUnit* self, CMethodCall&) {
    CObject* object = Self(self);
    // Takes the last entry and reads the count afresh each time, because the list shrinks while it
    // is being emptied. RemoveReferrer, and RemoveContainer below, must each take their entry off
    // the list, or the loop would not end.
    while (object->ReferrerCount() > 0)
        object->RemoveReferrer(object->ReferrerAt(object->ReferrerCount() - 1));
    while (object->ContainerCount() > 0)
        object->RemoveContainer(object->ContainerAt(object->ContainerCount() - 1));
    return nullptr;
}

CUnit* Object_getOfType(CUnit* self, CMethodCall& call) { return Self(self)->GetSelfOrParentOfClass(call.ArgText(0)); }
CUnit* Object_getParentOfType(CUnit* self, CMethodCall& call) { return Self(self)->GetParentOfClass(call.ArgText(0)); }
CUnit* Object_getSurface(CUnit* self, CMethodCall&) { return Self(self)->GetSurfaceObject(); }
CUnit* Object_getImage(CUnit* self, CMethodCall&) { return Self(self)->GetMoveableObject(); }

// The first argument picks the way: "root" and "parent" ignore the second argument, and anything
// else, an empty text or "Root" included, looks up the second argument as a path. Note that
// "parent" means GetParentSprite, not the object getParent answers, and "root" means GetProject,
// not GetRoot.
CUnit* Object_resolveOptionalLink(CUnit* self, CMethodCall& call) {
    std::string first = call.ArgText(0);
    if (first == "root") return Self(self)->GetProject(call.ctx);
    if (first == "parent") return Self(self)->GetParentSprite();
    return Self(self)->FindByPath(call.ArgText(1));
}

CUnit* Object_isObjectType(CUnit* self, CMethodCall& call) { return Bool(Self(self)->IsType(call.ArgText(0), call.ctx)); }

CUnit* Object_getObjectList(CUnit* self, CMethodCall& call) {
    // Every argument is optional: left out, the type is empty and the three switches are false.
    std::string type = call.ArgTextOr(0, "");
    return GetObjectList(Self(self), type.c_str(), call.ArgBooleanOr(1, false), call.ArgBooleanOr(2, false),
                         call.ArgBooleanOr(3, false), call.ctx);
}
CUnit* Object_getSpriteList(CUnit* self, CMethodCall& call) { return GetSpriteList(Self(self), call.ArgBoolean(0)); }
CUnit* Object_getPhysicsList(CUnit* self, CMethodCall&) { return GetPhysicsList(Self(self)); }
CUnit* Object_getScriptList(CUnit* self, CMethodCall&) { return GetScriptList(Self(self)); }
CUnit* Object_getProjectList(CUnit* self, CMethodCall&) { return GetProjectList(Self(self)); }
CUnit* Object_getSoundList(CUnit* self, CMethodCall&) { return GetSoundList(Self(self)); }
CUnit* Object_getSlideShowList(CUnit* self, CMethodCall&) { return GetSlideShowList(Self(self)); }
CUnit* Object_getEditBoxList(CUnit* self, CMethodCall&) { return GetEditBoxList(Self(self)); }

// open: the object's own window when it has one; a script-declared class with a getDialog function
// also shows its properties window.
CUnit* Object_open(CUnit* self, CMethodCall& call) {
    CObject* object = Self(self);
    // Open is not called for an object without a window of its own. The answer speaks of this
    // window only; whether the properties window below could be opened is not passed on.
    bool opened = object->HasOwnWindow() && object->Open();
    if (object->IsScriptClass() && object->IsPropertyFunction("getDialog")) object->OpenPropertiesWindow(nullptr, &call);
    return Bool(opened);
}

CUnit* Object_openUsing(CUnit* self, CMethodCall& call) {
    CObject* object = Self(self);
    // Copied before windows are closed, so the page name no longer depends on the call's argument
    // text.
    std::string page = call.ArgText(0);
    CObject* parent = object->GetParent();
    // Closing comes before opening, so this pass cannot take down the page opened below. An object
    // without a parent, or a program without a window host, skips the closing but still tries to
    // open the page.
    if (parent != nullptr && GetDocumentWindowHost() != nullptr)
        GetDocumentWindowHost()->CloseWindowsInside(parent, object);
    return Bool(object->OpenPropertiesWindow(page.c_str(), &call));
}

// close: the windows of the interface object and of what it holds, else the object's own window,
// else the windows of the object and of what it holds.
CUnit* Object_close(CUnit* self, CMethodCall&) {
    CObject* object = Self(self);
    DocumentWindowHost* host = GetDocumentWindowHost();
    if (host == nullptr) return nullptr;
    // The order of the tests matters: an interface object wins even when the object has a window
    // of its own, and only an object with neither falls through to the last case.
    if (CObject* face = object->GetInterfaceObject())
        host->CloseWindowsInside(face, nullptr);
    else if (object->Side().window != nullptr)
        host->DestroyOwnWindow(object);
    else
        host->CloseWindowsInside(object, nullptr);
    return nullptr;
}

CUnit* Object_freeObject(CUnit* self, CMethodCall&) {
    Self(self)->FreeContent();
    Self(self)->ReleaseContent();
    return nullptr;
}

CUnit* Object_saveAs(CUnit* self, CMethodCall&) { return Bool(Self(self)->SaveAs()); }
CUnit* Object_saveBackup(CUnit* self, CMethodCall&) { return Bool(Self(self)->SaveBackup()); }
CUnit* Object_export(CUnit* self, CMethodCall&) { return Bool(Self(self)->Export()); }
CUnit* Object_exportAs(CUnit* self, CMethodCall&) { return Bool(Self(self)->ExportAs()); }
CUnit* Object_packAs(CUnit* self, CMethodCall&) { return Bool(Self(self)->Pack()); }
CUnit* Object_unpack(CUnit* self, CMethodCall&) { return Bool(Self(self)->Unpack()); }

CUnit* Object_isParentOfType(CUnit* self, CMethodCall& call) {
    return Bool(Self(self)->IsParentOfTypeName(call.ArgText(0), call.ArgBoolean(1)));
}

// Show is followed by an explicit update, while hide leaves any update to Hide itself.
CUnit* Object_show(CUnit* self, CMethodCall&) {
    Self(self)->Show(0x30);
    Update(Self(self), 8);
    return nullptr;
}

CUnit* Object_hide(CUnit* self, CMethodCall&) {
    Self(self)->Hide(2);
    return nullptr;
}

CUnit* Object_play(CUnit* self, CMethodCall&) {
    Self(self)->Play();
    return nullptr;
}

// Stops first and deactivates after. isPlaying reads the active field, not a state kept by this
// handler.
CUnit* Object_stop(CUnit* self, CMethodCall&) {
    Self(self)->Stop();
    Self(self)->Deactivate();
    return nullptr;
}

CUnit* Object_create(CUnit* self, CMethodCall&) { return Bool(Self(self)->Create()); }

CUnit* Object_reload(CUnit* self, CMethodCall&) {
    Self(self)->Reload();
    return nullptr;
}

CUnit* Object_redraw(CUnit* self, CMethodCall&) {
    Update(Self(self), 10);
    return nullptr;
}

CUnit* Object_rebuild(CUnit* self, CMethodCall&) {
    Self(self)->Rebuild(false);
    return nullptr;
}

CUnit* Object_select(CUnit* self, CMethodCall&) {
    // A selection is kept per parent, so an object without a parent cannot be selected and the
    // call does nothing.
    CObject* parent = Self(self)->GetParent();
    if (parent != nullptr) AddToSelection(parent, self, true);
    return nullptr;
}

// save: with a file name, that name first (no flags, so the window title stays); then the file.
CUnit* Object_save(CUnit* self, CMethodCall& call) {
    // Nothing here puts the old name back when saving fails, so a script that gets false should
    // expect the object to carry the new name.
    if (call.ArgCount() > 0) Self(self)->SetFileName(call.ArgText(0), 0);
    return Bool(Self(self)->SaveFile());
}

CUnit* Object_canExport(CUnit* self, CMethodCall&) { return Bool(Self(self)->CanExport()); }
CUnit* Object_canPack(CUnit* self, CMethodCall&) { return Bool(Self(self)->CanPack()); }
CUnit* Object_canUnpack(CUnit* self, CMethodCall&) { return Bool(Self(self)->packed != 0); }

CUnit* Object_changeLoadFileName(CUnit* self, CMethodCall&) {
    Self(self)->ChangeLoadFileName();
    return nullptr;
}

CUnit* Object_saved(CUnit* self, CMethodCall&) {
    // Clears the flag of this object directly and does not visit its parents or children. The
    // opposite step, changed, goes through SetModified instead.
    Self(self)->modified = 0;
    return nullptr;
}

CUnit* Object_changed(CUnit* self, CMethodCall&) {
    Self(self)->SetModified(nullptr);
    return nullptr;
}

CUnit* Object_isChanged(CUnit* self, CMethodCall&) { return Bool(Self(self)->modified != 0); }
CUnit* Object_isShowing(CUnit* self, CMethodCall&) { return Bool(Self(self)->IsVisibleInTree()); }
CUnit* Object_isPlaying(CUnit* self, CMethodCall&) { return Bool(Self(self)->active != 0); }
CUnit* Object_isSelected(CUnit* self, CMethodCall&) { return Bool(IsSelected(self)); }
// This and the next two tests ask only whether a name is set, by looking at its first character;
// they do not check that such a file exists on disk.
CUnit* Object_isFile(CUnit* self, CMethodCall&) { return Bool(Self(self)->GetFileName()[0] != 0); }
CUnit* Object_isLoadFile(CUnit* self, CMethodCall&) { return Bool(Self(self)->GetLoadFileName()[0] != 0); }
CUnit* Object_isExport(CUnit* self, CMethodCall&) { return Bool(Self(self)->GetExportFileName()[0] != 0); }

// True as soon as one of the kind tests holds; IsElementKind comes last and is asked only when the
// others have failed.
CUnit* Object_isElement(CUnit* self, CMethodCall&) {
    CObject* o = Self(self);
    return Bool(o->IsPaint() || o->IsBitmap() || o->IsSound() || o->IsProject() || o->IsButton() || o->IsImage() ||
                o->IsElementKind());
}

CUnit* Object_isSurface(CUnit* self, CMethodCall&) {
    CObject* o = Self(self);
    // The first test needs exactly the bitmap type id, not IsBitmap. The second holds for an
    // object that is its own project, meaning GetProject leads back to the object itself.
    return Bool(o->GetTypeId() == kTypeBitmap || o->GetProject(nullptr) == o);
}

CUnit* Object_onCut(CUnit* self, CMethodCall&) {
    // The copy must come first, since after the deletion there would be no selection left to copy.
    Self(self)->CopySelection();
    Self(self)->DeleteSelection();
    return nullptr;
}

CUnit* Object_onCopy(CUnit* self, CMethodCall&) {
    Self(self)->CopySelection();
    return nullptr;
}

CUnit* Object_onCopyThis(CUnit* self, CMethodCall&) {
    // Puts the object itself on the clipboard, whatever is selected inside it, whereas onCopy
    // works on the selection.
    PutOnItemClipboard(self);
    return nullptr;
}

CUnit* Object_onPaste(CUnit* self, CMethodCall&) {
    Self(self)->Paste();
    return nullptr;
}

CUnit* Object_onRename(CUnit* self, CMethodCall&) {
    Self(self)->RenameSelection();
    return nullptr;
}

CUnit* Object_onOpen(CUnit* self, CMethodCall&) {
    Self(self)->OpenSelection();
    return nullptr;
}

CUnit* Object_onDelete(CUnit* self, CMethodCall&) {
    Self(self)->DeleteSelection();
    return nullptr;
}

CUnit* Object_onDuplicate(CUnit* self, CMethodCall&) {
    Self(self)->DuplicateSelection();
    return nullptr;
}

CUnit* Object_onUndo(CUnit* self, CMethodCall&) {
    Self(self)->Undo();
    return nullptr;
}

CUnit* Object_onRedo(CUnit* self, CMethodCall&) {
    Self(self)->Redo();
    return nullptr;
}

CUnit* Object_saveUndo(CUnit* self, CMethodCall&) {
    Self(self)->SaveUndo(kUndoAll);
    return nullptr;
}

CUnit* Object_clearUndos(CUnit* self, CMethodCall&) {
    // Undo and redo are kept apart, so both must be forgotten for the history to be empty.
    Self(self)->ForgetUndo();
    Self(self)->ForgetRedo();
    return nullptr;
}

CUnit* Object_copyForPaste(CUnit* self, CMethodCall&) {
    AppendToItemClipboard(self);
    return nullptr;
}

CUnit* Object_copyProperty(CUnit* self, CMethodCall& call) {
    CUnit* value = self->GetProperty(call.ArgText(0), call.ctx);
    // Held before the list is emptied: the value may be on it already.
    if (value != nullptr) AddReference(value);
    // The clipboard is emptied even when the property is missing or null, so a later pasteProperty
    // then finds nothing and leaves its target as it was.
    ClearItemClipboard();
    if (value != nullptr) {
        AppendToItemClipboard(value);
        // Gives back only the reference taken above, and only after the value is on the list
        // again.
        ReleaseReference(value);
    }
    return nullptr;
}

CUnit* Object_pasteProperty(CUnit* self, CMethodCall& call) {
    // Only the first clipboard item is pasted, whatever else the list holds. With an empty
    // clipboard, or an item that yields no copy, the target property is not touched.
    if (ItemClipboardCount() == 0) return nullptr;
    CUnit* copy = HeldCopy(ItemClipboardAt(0));
    if (copy == nullptr) return nullptr;
    Self(self)->SetPropertyUnit(call.ArgText(0), copy, kSetInternName, call.ctx);
    // HeldCopy hands over a reference with the copy. It is dropped only now, after the property
    // has been set, so the copy stays alive during the call.
    ReleaseReference(copy);
    return nullptr;
}

CUnit* Object_selectAll(CUnit* self, CMethodCall&) {
    Self(self)->SelectAll();
    return nullptr;
}

CUnit* Object_deselectAll(CUnit* self, CMethodCall&) {
    Self(self)->ClearEditorSelection();
    return nullptr;
}

// moveContent: the copy-content dialog on a fresh settings object, then the copy of the content
// files into the chosen folder.
CUnit* Object_moveContent(CUnit* self, CMethodCall& call) {
    auto* settings = new CObject(0);
    // The settings object is held by hand for the whole method, because the dialog and the reads
    // after it use it. There is no return between here and the release at the end; a new early
    // exit would have to release it too.
    AddReference(settings);
    settings->SetPropertyUnit("mode", NewStringUnit("copy"), 0, call.ctx);
    settings->SetPropertyUnit("folder", NewStringUnit(Self(self)->GetWorkDirectory()), 0, call.ctx);
    settings->SetPropertyUnit("getroot", NewBooleanUnit(false), 0, call.ctx);
    settings->SetPropertyUnit("replace", NewBooleanUnit(false), 0, call.ctx);
    settings->SetPropertyUnit("remove", NewBooleanUnit(false), 0, call.ctx);
    // The values set here are what the dialog starts with: kinds of content switched on, and
    // replacing, removing and starting at the root switched off.
    settings->SetPropertyUnit("bitmaps", NewBooleanUnit(true), 0, call.ctx);
    settings->SetPropertyUnit("sounds", NewBooleanUnit(true), 0, call.ctx);
    settings->SetPropertyUnit("others", NewBooleanUnit(true), 0, call.ctx);
    bool confirmed = false;
    DocumentWindowHost* host = GetDocumentWindowHost();
    // Files are copied only when the page was shown and then confirmed. Without a window host
    // nothing is copied and nothing is reported.
    if (host != nullptr && host->ShowModalPage(settings, "popup_copy_content", confirmed) && confirmed) {
        CObject* start = settings->GetBooleanProperty("getroot") ? Self(self)->GetRoot() : Self(self);
        // Bit 1 or bit 2 is set, not both, depending on "remove"; the other switches add their own
        // bits. The starting values give 1 + 8 + 0x10 + 0x20 = 0x39, and switching on "replace"
        // makes it 0x3D.
        uint32_t flags = settings->GetBooleanProperty("remove") ? 2 : 1;
        if (settings->GetBooleanProperty("replace")) flags |= 4;
        if (settings->GetBooleanProperty("bitmaps")) flags |= 8;
        if (settings->GetBooleanProperty("sounds")) flags |= 0x10;
        if (settings->GetBooleanProperty("others")) flags |= 0x20;
        std::string folder = settings->GetTextProperty("folder");
        // The folder is read back from the settings, so it is the one left by the dialog. It must
        // already exist: a missing folder is reported here, not created.
        if (SysIsFolder(folder.c_str())) {
            start->CopyContentFiles(folder.c_str(), flags);
        } else {
            std::snprintf(MessageBuffer(), 1024, "Destination %s does not exist", folder.c_str());
            ReportError(MessageBuffer());
        }
    }
    ReleaseReference(settings);
    return nullptr;
}

// Runs one of CObject's yes-or-no tests through a member pointer. If the test is virtual, the
// object's own override still runs.
CUnit* Identity(bool (CObject::*test)() const, CUnit* self) { return Bool((Self(self)->*test)()); }

}  // namespace

// Builds a whole table row around a test that takes no arguments. The lambda captures nothing, so
// it converts to the plain function pointer a row holds.
#define OBJECT_TEST(method, member) \
    { method, [](CUnit* s, CMethodCall&) -> CUnit* { return Identity(&CObject::member, s); }, 0, 0, "", -1 }
// The same row for a test that can be called on a CUnit directly, without the cast to CObject.
#define UNIT_TEST(method, member) \
    { method, [](CUnit* s, CMethodCall&) -> CUnit* { return NewBooleanUnit(s->member()); }, 0, 0, "", -1 }

// The two numbers after a handler are its fewest and most arguments: save takes 0 or 1. Handlers
// such as setName read argument 0 without looking at the count, so a row's numbers must fit what
// its handler reads. Rows with -1 twice, such as isExportExtension, leave the count to the
// handler. A Served row finds its service by the method name in the call, so renaming such a row
// also means renaming the installed service.
const MethodRow kObjectMethods[] = {
    {"getTitle", &Object_getTitle, 0, 0, "", -1},
    {"getFileName", &Object_getFileName, 0, 0, "", -1},
    {"getLoadFileName", &Object_getLoadFileName, 0, 0, "", -1},
    {"getExportFileName", &Object_getExportFileName, 0, 0, "", -1},
    {"getExportFileSize", &Object_getExportFileSize, 0, 0, "", -1},
    {"isExportExtension", &Object_isExportExtension, -1, -1, "", -1},
    {"isClassExport", &Served<&FalseResult>, 0, 0, "", -1},
    {"isScriptExport", &Object_isScriptExport, 0, 0, "", -1},
    {"isOldVersion", &Served<&FalseResult>, 0, 0, "", -1},
    {"setName", &Object_setName, 1, 1, "name", -1},
    {"setFileName", &Object_setFileName, 1, 1, "filename", -1},
    {"setLoadFileName", &Object_setLoadFileName, 1, 1, "filename", -1},
    {"setExportFileName", &Object_setExportFileName, 1, 1, "filename", -1},
    {"setExportUrlName", &Object_setExportUrlName, 1, 1, "filename", -1},
    {"setDefaultName", &Object_setDefaultName, 0, 0, "", -1},
    {"removePaths", &Object_removePaths, 0, 0, "", -1},
    {"isProperty", &Object_isProperty, 1, 1, "property_name", -1},
    {"hasOwnProperty", &Object_hasOwnProperty, 1, 1, "property_name", -1},
    {"getProperty", &Object_getProperty, 1, 1, "property_name", -1},
    {"setProperty", &Object_setProperty, 2, 2, "property_name, anything", -1},
    {"getPropertyName", &Object_getPropertyName, 1, 1, "index", -1},
    {"propertyCount", &Object_propertyCount, 0, 0, "", -1},
    {"getActivePropertyName", &Object_getActivePropertyName, 1, 1, "index", -1},
    {"activePropertyCount", &Object_activePropertyCount, 0, 0, "", -1},
    {"hasObjectProperties", &Object_hasObjectProperties, 0, 0, "", -1},
    OBJECT_TEST("hasDuration", HasDuration),
    OBJECT_TEST("hasWindow", HasOwnWindow),
    {"getDialog", &Object_getDialog, 0, 0, "", -1},
    {"getDialogName", &Object_getDialogName, 0, 0, "", -1},
    {"getScript", &Object_getScript, 3, 3, "", -1},
    {"getRoot", &Object_getRoot, 0, 0, "", -1},
    {"getRootLink", &Object_getRootLink, 0, 0, "", -1},
    {"getProject", &Object_getProject, 0, 0, "", -1},
    {"getRootProject", &Object_getRootProject, 0, 0, "", -1},
    {"getProjectLink", &Object_getProjectLink, 0, 0, "", -1},
    {"getParent", &Object_getParent, 0, 0, "", -1},
    {"getParentList", &Object_getParentList, 0, 0, "", -1},
    {"hasParents", &Object_hasParents, 0, 0, "", -1},
    {"hasParentProject", &Object_hasParentProject, 0, 0, "", -1},
    {"clearParents", &Object_clearParents, 0, 0, "", -1},
    {"getOfType", &Object_getOfType, 1, 1, "type", -1},
    {"getParentOfType", &Object_getParentOfType, 1, 1, "type", -1},
    {"getSurface", &Object_getSurface, 0, 0, "", -1},
    {"getImage", &Object_getImage, 0, 0, "", -1},
    {"resolveLink", &Object_resolveLink, 1, 1, "", -1},
    {"resolveOptionalLink", &Object_resolveOptionalLink, 2, 2, "", -1},
    {"getObjectList", &Object_getObjectList, -1, -1, "type, add_this, climb_tree, show_branches", -1},
    {"isObjectType", &Object_isObjectType, 1, 1, "type", -1},
    {"isParentOfType", &Object_isParentOfType, 2, 2, "type, grandparents", -1},
    {"getSpriteList", &Object_getSpriteList, 1, 1, "root", -1},
    {"getPhysicsList", &Object_getPhysicsList, 0, 0, "", -1},
    {"getScriptList", &Object_getScriptList, 0, 0, "", -1},
    {"getProjectList", &Object_getProjectList, 0, 0, "", -1},
    {"getSoundList", &Object_getSoundList, 0, 0, "", -1},
    {"getSlideShowList", &Object_getSlideShowList, 0, 0, "", -1},
    {"getEditBoxList", &Object_getEditBoxList, 0, 0, "", -1},
    {"getPlayTime", &Served<&ZeroNumber>, 0, 0, "", -1},
    {"explore", &Object_explore, 1, 1, "property_name", -1},
    {"debugProperties", &Object_debugProperties, 1, 1, "title", -1},
    {"debugArray", &Object_debugArray, 0, 0, "", -1},
    {"open", &Object_open, 0, 0, "", -1},
    {"openUsing", &Object_openUsing, 1, 1, "dialog", -1},
    {"close", &Object_close, 0, 0, "", -1},
    {"show", &Object_show, 0, 0, "", -1},
    {"hide", &Object_hide, 0, 0, "", -1},
    {"play", &Object_play, 0, 0, "", -1},
    {"stop", &Object_stop, -1, -1, "", -1},
    {"create", &Object_create, 0, 0, "", -1},
    {"invalidate", &Served<&NullResult>, 0, 0, "", -1},
    {"reload", &Object_reload, 0, 0, "", -1},
    {"redraw", &Object_redraw, 0, 0, "", -1},
    {"rebuild", &Object_rebuild, 0, 0, "", -1},
    {"select", &Object_select, 0, 0, "", -1},
    {"freeObject", &Object_freeObject, 0, 0, "", -1},
    {"save", &Object_save, 0, 1, "[filename]", -1},
    {"saveAs", &Object_saveAs, 0, 0, "", -1},
    {"saveBackup", &Object_saveBackup, 0, 0, "", -1},
    {"export", &Object_export, 0, 0, "", -1},
    {"exportAs", &Object_exportAs, 0, 0, "", -1},
    {"canExport", &Object_canExport, 0, 0, "", -1},
    {"packAs", &Object_packAs, 0, 0, "", -1},
    {"unpack", &Object_unpack, 0, 0, "", -1},
    {"canPack", &Object_canPack, 0, 0, "", -1},
    {"canUnpack", &Object_canUnpack, 0, 0, "", -1},
    {"changeLoadFileName", &Object_changeLoadFileName, 0, 0, "", -1},
    {"saved", &Object_saved, 0, 0, "", -1},
    {"changed", &Object_changed, 0, 0, "", -1},
    {"isChanged", &Object_isChanged, 0, 0, "", -1},
    {"isShowing", &Object_isShowing, 0, 0, "", -1},
    {"isPlaying", &Object_isPlaying, 0, 0, "", -1},
    {"isSelected", &Object_isSelected, 0, 0, "", -1},
    {"isFile", &Object_isFile, 0, 0, "", -1},
    {"isLoadFile", &Object_isLoadFile, 0, 0, "", -1},
    {"isExport", &Object_isExport, 0, 0, "", -1},
    {"isOpen", &Served<&FalseResult>, 0, 0, "", -1},
    UNIT_TEST("isHTML", IsHTML),
    UNIT_TEST("isBitmap", IsBitmap),
    OBJECT_TEST("isButton", IsButton),
    UNIT_TEST("isPaint", IsPaint),
    UNIT_TEST("isModel", IsModel),
    OBJECT_TEST("isMovie", IsMovie),
    OBJECT_TEST("isLayer", IsLayer),
    OBJECT_TEST("isSlideShow", IsSlideShow),
    OBJECT_TEST("isAnimateFrames", IsAnimateFrames),
    UNIT_TEST("isProject", IsProject),
    UNIT_TEST("isSound", IsSound),
    UNIT_TEST("isScript", IsScript),
    OBJECT_TEST("isAction", IsAction),
    {"isElement", &Object_isElement, 0, 0, "", -1},
    UNIT_TEST("isEvent", IsEvent),
    UNIT_TEST("isEffect", IsEffect),
    OBJECT_TEST("isDelay", IsDelay),
    UNIT_TEST("isSprite", IsSprite),
    {"isSurface", &Object_isSurface, 0, 0, "", -1},
    UNIT_TEST("isSoftClass", IsScriptClass),
    OBJECT_TEST("canBeShown", CanBeShown),
    OBJECT_TEST("canBeSprite", CanBeSprite),
    OBJECT_TEST("canBeSelected", CanBeSelected),
    OBJECT_TEST("canStartShow", CanStartShow),
    OBJECT_TEST("canStartPlay", CanStartPlay),
    OBJECT_TEST("canKeepPlace", CanKeepPlace),
    OBJECT_TEST("canHaveVelocity", CanHaveVelocity),
    OBJECT_TEST("canHaveEvents", CanHaveEvents),
    OBJECT_TEST("canBeDragged", CanBeDragged),
    OBJECT_TEST("canBeTiled", CanBeTiled),
    {"onCut", &Object_onCut, 0, 0, "", -1},
    {"onCopy", &Object_onCopy, 0, 0, "", -1},
    {"onCopyThis", &Object_onCopyThis, 0, 0, "", -1},
    {"onPaste", &Object_onPaste, 0, 0, "", -1},
    {"onRename", &Object_onRename, 0, 0, "", -1},
    {"onOpen", &Object_onOpen, 0, 0, "", -1},
    {"onDelete", &Object_onDelete, 0, 0, "", -1},
    {"onDuplicate", &Object_onDuplicate, 0, 0, "", -1},
    {"onUndo", &Object_onUndo, 0, 0, "", -1},
    {"onRedo", &Object_onRedo, 0, 0, "", -1},
    {"saveUndo", &Object_saveUndo, 0, 0, "", -1},
    {"clearUndos", &Object_clearUndos, 0, 0, "", -1},
    {"copyForPaste", &Object_copyForPaste, 0, 0, "", -1},
    {"copyProperty", &Object_copyProperty, 1, 1, "property_name", -1},
    {"pasteProperty", &Object_pasteProperty, 1, 1, "property_name", -1},
    {"selectAll", &Object_selectAll, 0, 0, "", -1},
    {"deselectAll", &Object_deselectAll, 0, 0, "", -1},
    {"showEvents", &Served<&NullResult>, 0, 0, "", -1},
    {"playEvents", &Served<&NullResult>, 0, 0, "", -1},
    {"stopEvents", &Served<&NullResult>, 0, 0, "", -1},
    {"startEvents", &Served<&NullResult>, 0, 0, "", -1},
    {"finishEvents", &Served<&NullResult>, 0, 0, "", -1},
    {"isEventsOpen", &Served<&FalseResult>, 0, 0, "", -1},
    {"generateScript", &Served<&NullResult>, 0, 0, "", -1},
    {"moveContent", &Object_moveContent, 0, 0, "", -1},
    {"addEventListener", &Served<&NullResult>, 2, 5, "", -1},
    {"dispatchEvent", &Served<&FalseResult>, 1, 1, "", -1},
    {"hasEventListener", &Served<&FalseResult>, 1, 1, "", -1},
    {"removeEventListener", &Served<&NullResult>, 2, 3, "", -1},
    {"willTrigger", &Served<&FalseResult>, 1, 1, "", -1},
    {"addDirective", &Served<&NullResult>, 1, 1, "", -1},
    {"addClassProperty", &Served<&NullResult>, 2, 2, "", -1},
    {"addClassFunction", &Served<&NullResult>, 2, 2, "", -1},
    {"getClassScript", &Served<&EmptyText>, 1, 1, "", -1},
    {"getExportVariable", &Served<&EmptyText>, 0, 0, "", -1},
};

#undef OBJECT_TEST
#undef UNIT_TEST

// Worked out from the array, so a new row needs no change here. It must stay below the table,
// where the array's size is known.
const int32_t kObjectMethodCount = sizeof(kObjectMethods) / sizeof(kObjectMethods[0]);

// Call this with a prototype of a CObject class only, since the handlers cast their unit without a
// check.
void RegisterObjectMethods(CUnit* prototype) {
    RegisterMethodTable(prototype, kObjectMethods, kObjectMethodCount);
    // The class tests of objects are rows of this table too; the first registration of a name wins.
    RegisterObjectTestMethods(prototype);
}
