/*
 * Keeps the texts that identify an object, namely its name, file name, load file name and export
 * file name, and uses them to save, export, open windows and move content files. The setters for
 * the three paths return early on an unchanged text, store the new one, raise a flag saying it was
 * given explicitly, and name a still unnamed object after the file. While the flag is down,
 * GetFileName and GetExportFileName derive a path from other texts and the work directory, which
 * is sought through the parent, the interface object, an option and the current folder. Window and
 * dialog work goes through a host installed from outside.
 */
#include "object/object_names.h"
#include "core/text_string.h"
#include "object/object_hooks.h"

#include <cstdio>
#include <cstring>

#include "core/file_ops.h"
#include "core/object_file.h"
#include "core/paths.h"
#include "core/registry.h"
#include "object/array.h"
#include "object/document_dialogs.h"
#include "object/object.h"
#include "object/repeated_texts.h"
#include "object/object_paths.h"
#include "object/property_flags.h"
#include "object/type_ids.h"
#include "object/undo.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "values/value_units.h"

namespace {

CString g_currentFolder;
// Tells whether g_currentFolder counts: CurrentFolder and GetWorkDirectory test this flag, not
// whether the text is empty.
bool g_hasCurrentFolder = false;
// Null until a host is installed, so each use has to check it first. The pointer is only borrowed;
// nothing here frees it.
DocumentWindowHost* g_windowHost = nullptr;
ScriptDialogCaller g_dialogCaller = nullptr;

constexpr uint32_t kNameModified = 1;
constexpr uint32_t kNameUpdateWindows = 2;
constexpr uint32_t kNameWindowTitle = 4;
// Acted on by SetExportFileName alone, which strips it before passing the flags on; ApplyNameFlags
// has no step for it.
constexpr uint32_t kNameExportForm = 8;

// Flags 1, 2 and 4 of the naming operations.
void ApplyNameFlags(CObject* o, uint32_t flags, const char* title) {
    if (flags & kNameModified) o->SetModified(nullptr);
    if ((flags & kNameUpdateWindows) && ObjectHooks().UpdateWindowsOfTree != nullptr)
        ObjectHooks().UpdateWindowsOfTree(o, 0x24);
    // The title is read only in this branch, so callers that leave out kNameWindowTitle may pass
    // null for it. An object without an open window skips the step.
    if ((flags & kNameWindowTitle) && o->Side().window != nullptr && g_windowHost != nullptr)
        g_windowHost->SetWindowTitle(o, title);
}

// A relative path made absolute against the folder.
void Resolve(CFilePath& path, const char* folder) {
    // With a null or empty folder a relative path stays relative.
    if (!IsAbsolutePath(path.data) && folder != nullptr && *folder != 0) path.MakeAbsolute(folder);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// What each character of a name becomes: the characters that paths and references use are replaced,
// every other one stays.
struct NameCharacters {
    char to[256];
    constexpr NameCharacters() : to() {
        // The table starts as the identity and the replacements are written over it, so this loop
        // has to come first. Entries are indexed through unsigned char because a plain char may be
        // signed and would give a negative index for bytes above 127.
        for (int c = 0; c < 256; ++c) to[c] = static_cast<char>(c);
        to[static_cast<unsigned char>('[')] = '(';
        to[static_cast<unsigned char>(']')] = ')';
        to[static_cast<unsigned char>('@')] = '%';
        to[static_cast<unsigned char>('\'')] = '`';
        to[static_cast<unsigned char>('"')] = '`';
    }
};
// kReplacedNameCharacters has to list exactly the characters this table changes: StoreNewName
// consults the table only after finding one of them, so a replacement added here alone would be
// missed in names without a listed character.
constexpr NameCharacters kNameCharacters;
// The characters kNameCharacters replaces.
constexpr char kReplacedNameCharacters[] = "[]@'\"";

// The file part of a path lower-cased with its blanks turned into underscores.
void ExportForm(CFilePath& path) {
    // Only the file part is altered, so the folder still names the same place where letter case
    // matters. For example "Art/Big Logo.PNG" becomes "big_logo.png" inside "Art".
    CString folder;
    CString file;
    SplitPath(&folder, &file, path.data);
    file.ReplaceAll(" ", "_");
    file.MakeLower();
    if (folder.length > 0) {
        CFilePath joined(folder);
        joined.AppendComponent(file.data);
        path = joined;
    } else {
        // A bare file name stays bare, which lets the caller resolve it against a folder of its
        // choice.
        path = file;
    }
}

}  // namespace

void ClearCurrentFolder() {
    g_currentFolder.Empty();
    g_hasCurrentFolder = false;
}

const char* CurrentFolder() { return g_hasCurrentFolder ? g_currentFolder.data : nullptr; }

void SetDocumentWindowHost(DocumentWindowHost* host) { g_windowHost = host; }
DocumentWindowHost* GetDocumentWindowHost() { return g_windowHost; }
void SetScriptDialogCaller(ScriptDialogCaller caller) { g_dialogCaller = caller; }

const char* PathBaseName(const char* path) {
    // One buffer serves all calls, so the result holds only until the next call.
    static CString shared;
    const char* text = path != nullptr ? path : "";
    const char* start = text;
    for (const char* p = text; *p != 0; ++p) {
        if (IsSeparator(*p)) start = p + 1;
    }
    // The name ends at the first dot, not the last: "art/logo.big.png" gives "logo". When a '#'
    // comes before any dot, the whole rest is kept, dots included, so "art/logo#2.1" gives
    // "logo#2.1". A path ending in a separator gives an empty text.
    const char* end = start;
    while (*end != 0 && *end != '.' && *end != '#') ++end;
    if (*end == '#') {
        while (*end != 0) ++end;
    }
    shared.AssignBytes(static_cast<int>(end - start), start);
    return shared.data;
}

// ---- names ----

bool MayHoldOrdinaryNames(const CObject& o) {
    // The type id is compared for equality, so an object with another id qualifies only through
    // classInstance.
    const int32_t type = o.Descriptor()->TypeId();
    return o.classInstance || type == kTypeObject || type == kTypeArray;
}

namespace {

// The record of an ordinary property "name" the object holds, else -1. The record is looked for
// first: most objects that may hold one have none, and asking whether the name is an ordinary
// property climbs to the object's holders.
int32_t OrdinaryNameRecord(const CObject& o) {
    if (!MayHoldOrdinaryNames(o)) return -1;
    // Most tables hold no name that starts as "name" does (an array's declared rows do not): the
    // first bytes tell, without the search.
    bool starts = false;
    for (int32_t i = 0, n = o.PropertyCount(); i < n && !starts; ++i) starts = o.PropertyName(i)[0] == 'n';
    if (!starts) return -1;
    const int32_t index = o.FindProperty("name");
    // FindProperty may also hit a record that is not an ordinary property, hence the second test.
    // It comes last because it is the costly one.
    return index >= 0 && o.IsOrdinaryProperty("name") ? index : -1;
}

}  // namespace

const char* CObject::GetName() const {
    // An ordinary property called "name" takes precedence over the name field, and SetName makes
    // the same test, so reading and writing address the same place.
    const int32_t index = OrdinaryNameRecord(*this);
    if (index >= 0) return PropertyValue(index)->AsText(nullptr);
    return name.data;
}

namespace {

// The names stored lately, so that one many objects carry is held once (the names of an element's
// scripts, of a frame's parts).
constinit thread_local CRepeatedTexts t_recentNames{};

// Whether a name just stored is "Untitled" (its length settles most comparisons).
bool IsUntitled(const CString& name) {
    // The array's size counts the terminating zero, so the length compared is 8.
    constexpr char kUntitled[] = "Untitled";
    return name.length == sizeof kUntitled - 1 && std::memcmp(name.data, kUntitled, sizeof kUntitled - 1) == 0;
}

void StoreNewName(CObject& o, const char* given);

// The name field as SetName stores it: the text with the characters that paths use replaced; an
// object named anything but "Untitled" counts as named. With byWords the name can be read
// CRepeatedTexts::kWordBytes bytes from its start.
inline void StoreName(CObject& o, const char* given, bool byWords = false) {
    CString& name = o.name;
    if (given[0] == 0) {
        // The empty name (what unnamed elements save), which is not "Untitled".
        if (name.length != 0) name.Truncate(0);
        // An empty name given on purpose counts as named, so setting a file name later does not
        // replace it with the file's base name.
        o.namedFlag = 1;
        return;
    }
    // A name remembered has none of the replaced characters.
    if (t_recentNames.ShowIfRepeated(name, given, byWords)) {
        // A name of "Untitled" leaves the flag as it was, so an object not yet named can still
        // take its name from a file.
        if (!IsUntitled(name)) o.namedFlag = 1;
        return;
    }
    StoreNewName(o, given);
}

// StoreName for a name not remembered.
[[gnu::noinline]] void StoreNewName(CObject& o, const char* given) {
    // For "a[1]" the search stops at index 1, the text is copied whole, and the loop from there
    // turns it into "a(1)". A name without such characters is copied using the length the search
    // has already measured.
    CString& name = o.name;
    // Most names hold none of the characters that are replaced: the search for them measures the
    // name too, and only a name that has one is looked through from there.
    const size_t plain = std::strcspn(given, kReplacedNameCharacters);
    if (given[plain] == 0) {
        name.AssignBytes(static_cast<int>(plain), given);
    } else {
        name = given;
        for (int32_t i = static_cast<int32_t>(plain); i < name.length; ++i) {
            char c = name.data[i];
            char kept = kNameCharacters.to[static_cast<unsigned char>(c)];
            if (kept != c) name.data[i] = kept;
        }
    }
    if (!IsUntitled(name)) o.namedFlag = 1;
    // Only names that needed no replacement are remembered. StoreName relies on this when it shows
    // a remembered name without looking through its characters.
    if (given[plain] == 0) t_recentNames.Remember(name.data, name.length);
}

}  // namespace

void CObject::SetName(const char* text, uint32_t flags) {
    const char* given = text != nullptr ? text : "";
    // An object with its own "name" property gets the text there unchanged, without character
    // replacement; the name field, namedFlag and ApplyNameFlags are not touched by this branch.
    if (OrdinaryNameRecord(*this) >= 0) {
        CUnit* value = NewStringUnit(given);
        // The reference held across SetProperty keeps the new text alive until this method has
        // finished with it.
        AddReference(value);
        SetProperty("name", value, 0, nullptr);
        ReleaseReference(value);
        return;
    }
    // namedFlag is tested too, so that giving an unnamed object the text it already shows still
    // marks it as named. A text with replaced characters, such as "a[1]" against the stored
    // "a(1)", does not match and is stored again.
    if (namedFlag != 0 && name == given) return;
    // The window title shows the name as given, before the characters that paths use are replaced
    // (the text may be the name itself): only a call that sets the title keeps a copy of it.
    if (!(flags & kNameWindowTitle)) {
        StoreName(*this, given);
        if (flags != 0) ApplyNameFlags(this, flags, nullptr);
        return;
    }
    CString title(given);
    StoreName(*this, title.data);
    ApplyNameFlags(this, flags, title.data);
}

static_assert(CRepeatedTexts::kWordBytes <= CObjectFile::kTextTailRoom, "a file's texts are read by words");

void SetLoadedName(CObject& o, const char* text, bool byWords) {
    // byWords is the caller's promise that the text can be read in whole words past its end.
    // Without it, or when the name lives in a property, the ordinary SetName does the work.
    if (text == nullptr || !byWords || OrdinaryNameRecord(o) >= 0) {
        o.SetName(text != nullptr ? text : "", 0);
        return;
    }
    // As SetName without flags.
    if (o.namedFlag != 0 && o.name == text) return;
    StoreName(o, text, true);
}

// With counting on, an object whose display name is "Picture" and whose class count is 3 becomes
// "Picture 3", and 4 is stored for the next one. The count is kept under the class name, not the
// display name, and starts at 1.
void CObject::SetDefaultName() {
    bool counts = GetRegistryNumber("Options", nullptr, "use_element_counts", 1) != 0;
    if (!IsScriptClass()) {
        if (namedFlag != 0 || name.length != 0) return;
        CString text(GetDisplayName());
        if (counts) {
            int counter = GetRegistryNumber("Windows", GetClassName(), "count", 1);
            text += ' ';
            text.AppendInt(counter);
            SetRegistryNumber("Windows", GetClassName(), "count", counter + 1);
        }
        // The field is written directly, not through SetName, so namedFlag stays 0 and a file name
        // set later can still replace this default.
        name = text;
        return;
    }
    if (!counts) return;
    // A script class numbers the name it already has and falls back to the display name only when
    // that is empty. It goes through SetName, so the result counts as given.
    CString text(name.length != 0 ? name.data : GetDisplayName());
    int counter = GetRegistryNumber("Windows", GetClassName(), "count", 1);
    text += ' ';
    text.AppendInt(counter);
    SetRegistryNumber("Windows", GetClassName(), "count", counter + 1);
    SetName(text.data, 0);
}

// ---- file names ----

void CObject::SetFileName(const char* text, uint32_t flags) {
    const char* given = text != nullptr ? text : "";
    // The comparison is with the stored, resolved path, so a relative text usually goes through
    // the steps below again.
    if (stateBytes[1] != 0 && Side().fileName == given) return;
    CFilePath path(given);
    path.NormalizeSeparators();
    // This must run before the new path is stored: for an object without a parent or other source
    // of a folder, GetWorkDirectory may answer the folder of its previous file.
    Resolve(path, GetWorkDirectory());
    path.AddDefaultExtension(GetFileType());
    EditSide().fileName = path;
    stateBytes[1] = 1;
    // The flag above is already up here, and the base name is taken from the stored path, so
    // "art/logo.png" names the object "logo".
    if (namedFlag == 0) SetName(PathBaseName(Side().fileName.data), 0);
    CObject* face = GetInterfaceObject();
    // With bit 8 set, a separate interface object takes over the same resolved path, so both refer
    // to one file.
    if ((Side().interfaceFlags & 8) && face != nullptr && face != this) {
        CString copy(Side().fileName);
        face->SetFileName(copy.data, flags);
    }
    // A window title set here shows the text as the caller gave it, not the resolved path.
    ApplyNameFlags(this, flags, given);
}

const char* CObject::GetFileName() {
    // The derived path is stored but stateBytes[1] stays 0, so it is worked out afresh on each
    // call and follows a change of name or work directory until SetFileName fixes it.
    if (stateBytes[1] == 0) {
        CFilePath path(GetName());
        Resolve(path, GetWorkDirectory());
        path.AddDefaultExtension(GetFileType());
        EditSide().fileName = path;
    }
    return Side().fileName.data;
}

void CObject::SetLoadFileName(const char* text, uint32_t flags) {
    const char* given = text != nullptr ? text : "";
    if (loadFileFlag != 0 && Side().loadFileName == given) return;
    // Stored exactly as given, neither resolved nor normalized; GetLoadFileName normalizes the
    // separators in a copy when the path is read.
    EditSide().loadFileName = given;
    loadFileFlag = 1;
    // SetName receives all the flags, so a requested window title shows the base name. The call
    // below masks the title flag out, which keeps the full path from overwriting it.
    if (namedFlag == 0) SetName(PathBaseName(given), flags);
    ApplyNameFlags(this, flags & (kNameModified | kNameUpdateWindows), given);
}

const char* CObject::GetLoadFileName() {
    static CFilePath shared;
    // The caller gets a shared copy that the next call for any object overwrites; the stored text
    // keeps its original separators.
    shared = Side().loadFileName;
    shared.NormalizeSeparators();
    return shared.data;
}

// Letter case is ignored but separators are not normalized, so "a/b" and "a\b" differ. Null
// matches nothing.
bool CObject::LoadFileNameEquals(const char* text) const {
    return text != nullptr && CompareNoCase(Side().loadFileName.data, text) == 0;
}

void CObject::SetExportFileName(const char* text, uint32_t flags) {
    const char* given = text != nullptr ? text : "";
    if (stateByte4 != 0 && Side().exportFileName == given) return;
    CFilePath path(given);
    // This precedes the naming below, so an unnamed object exported as "Big Logo.png" in export
    // form is named "big_logo".
    if (flags & kNameExportForm) ExportForm(path);
    EditSide().exportFileName = path;
    stateByte4 = 1;
    if (namedFlag == 0) SetName(PathBaseName(Side().exportFileName.data), flags & ~kNameExportForm);
    ApplyNameFlags(this, flags & (kNameModified | kNameUpdateWindows), given);
}

const char* CObject::GetExportFileName() {
    // Without an explicit export name the load file comes first, then the variable name if bit 4
    // asks for it and it is not empty, then the object's name in export form. The last two are
    // resolved against the work directory; the load file is taken as stored. stateByte4 stays 0,
    // so the choice is made again on each call.
    if (stateByte4 == 0) {
        CFilePath path;
        if (loadFileFlag != 0) {
            path = Side().loadFileName;
        } else {
            if ((Side().exportOptions & 4) && Side().exportVariableName.length > 0) {
                path = Side().exportVariableName;
            } else {
                path = GetName();
                ExportForm(path);
            }
            Resolve(path, GetWorkDirectory());
        }
        EditSide().exportFileName = path;
    }
    return Side().exportFileName.data;
}

// Looks for a folder from the outside in. The parent answers with the folder of its file or,
// lacking one, its own GetWorkDirectory, so the search climbs to the nearest ancestor with an
// explicit file name. An object without a parent asks a separate interface object, then tries the
// option, the current folder, its own file and at last the user's documents folder. The result
// lies in a buffer shared by all objects.
const char* CObject::GetWorkDirectory() {
    static CString shared;
    if (CObject* parent = GetParent()) {
        shared = parent->GetDocumentFolder();
        return shared.data;
    }
    if (CObject* face = GetInterfaceObject()) {
        if (face != this) {
            shared = face->GetDocumentFolder();
            return shared.data;
        }
    }
    const char* option = GetRegistryString("Options", nullptr, "work_directory", "");
    if (option != nullptr && *option != 0) {
        shared = option;
        return shared.data;
    }
    if (g_hasCurrentFolder) {
        shared = g_currentFolder;
        return shared.data;
    }
    if (stateBytes[1] != 0) {
        CFilePath(Side().fileName).GetFolder(shared);
        return shared.data;
    }
    shared = UserDocumentsFolder();
    return shared.data;
}

const char* CObject::GetDocumentFolder() {
    static CString shared;
    // Only an explicitly set file name counts; a path merely derived by GetFileName depends on the
    // work directory itself.
    if (stateBytes[1] != 0) {
        CFilePath(Side().fileName).GetFolder(shared);
        return shared.data;
    }
    return GetWorkDirectory();
}

void CObject::SetCurrentFolderFromFile() {
    // A derived file name does not move the current folder, which then stays as it was.
    if (stateBytes[1] == 0) return;
    CFilePath(Side().fileName).GetFolder(g_currentFolder);
    g_hasCurrentFolder = true;
}

const char* CObject::GetPropertiesPage() {
    static CString shared;
    shared = "properties_";
    // A page the class names is appended unchanged; otherwise the class name is added and
    // lower-cased, so a class "Foo" gives "properties_foo".
    if (const char* page = Class().propertiesPage) {
        shared += page;  // the class's own page
        return shared.data;
    }
    shared += GetClassName();
    shared.MakeLower();
    return shared.data;
}

const char* CObject::GetRunPropertiesPage() {
    if (IsSprite() && GetTypeId() != kTypeBitmap) return "properties_build_project";
    return GetPropertiesPage();
}

// ---- Save As and export ----

bool CObject::SaveAs() {
    // The proposals are copied because the getters hand out pointers to storage that later calls
    // may rewrite.
    CString proposal(GetFileName());
    CString kind(GetClassName());
    CString type(GetFileType());
    const char* chosen = SaveFileDialog("Save", proposal.data, kind.data, type.data);
    if (chosen == nullptr) return false;
    CString path(chosen);
    // SaveFile takes no path, so the chosen one has to be set first. A cancelled dialog has
    // already returned with nothing changed.
    SetFileName(path.data, kNameModified | kNameUpdateWindows);
    return SaveFile();
}

bool CObject::Export() {
    // This version writes no file: it puts the export path into the shared message buffer and
    // answers whatever ReportError returns.
    std::snprintf(MessageBuffer(), kMessageBufferSize, "Export format not supported: %s",
                  EscapePageText(GetExportFileName()));
    return ReportError(MessageBuffer());
}

bool CObject::ExportAs() {
    CString proposal(GetExportFileName());
    CString kind(GetClassName());
    const char* chosen = SaveFileDialog("Export", proposal.data, kind.data, nullptr);
    if (chosen == nullptr) return false;
    CString path(chosen);
    // The export form applies to the user's choice too: "My Logo.PNG" is exported as "my_logo.png"
    // in the chosen folder.
    SetExportFileName(path.data, kNameModified | kNameUpdateWindows | kNameExportForm);
    return Export();
}

// ---- windows ----

bool CObject::QuerySave() {
    CObject* face = GetInterfaceObject();
    // The interface object is asked first, and its refusal ends the query. Testing that it is
    // another object prevents endless recursion.
    if ((Side().interfaceFlags & 2) && face != nullptr && face != this && !face->QuerySave()) return false;
    if (modified == 0) return true;
    bool result = false;
    // A modified object needs an answer from the user, so a missing host or a page that cannot be
    // shown counts as a refusal.
    if (g_windowHost == nullptr || !g_windowHost->ShowModalPage(this, "popup_query_save", result)) return false;
    return result;
}

bool CObject::Close() {
    // Asked before anything is torn down, so a refusal leaves the history and the windows in
    // place.
    if (!QuerySave()) return false;
    TrimUndoHistory(32);
    CloseWindow();
    return true;
}

// This may drop the last reference, so the caller must not use the object afterwards unless it
// holds one of its own.
void CObject::ReleaseSelf() { ReleaseReference(this); }

bool CObject::Open() {
    if ((Side().interfaceFlags & 4) && g_windowHost != nullptr && g_windowHost->RaiseFloatingWindow(this)) return true;
    if (CObject* parent = GetParent()) {
        if (g_windowHost != nullptr) g_windowHost->CloseWindowsInside(parent, this);
    }
    // Null for the page lets OpenPropertiesWindow choose the one that fits the mode.
    return OpenPropertiesWindow(nullptr, nullptr);
}

bool CObject::OpenNearest() {
    // Climbs from parent to parent until an object with a window is found, and answers false when
    // the root has none.
    if (Side().window != nullptr) return Open();
    CObject* parent = GetParent();
    return parent != nullptr && parent->OpenNearest();
}

bool CObject::OpenPropertiesWindow(const char* page, CMethodCall* call) {
    if (g_windowHost == nullptr) return false;
    // A window already floating is only raised, so the content is not loaded and the dialog is not
    // built a second time.
    if (g_windowHost->RaiseFloatingWindow(this)) return true;
    EnsureLoaded(true);
    CString pageName(page != nullptr ? page : (IsRunMode() ? GetRunPropertiesPage() : GetPropertiesPage()));
    CString title(GetName());
    title += " properties";
    CString windowClass(GetClassName());
    windowClass += "Properties";
    if (IsScriptClass()) {
        // A script class supplies the dialog's text itself, so the page name is not used for it.
        // Without a caller installed, or when it answers null, no window opens. The true passed to
        // the host marks a text, the false further down a page name.
        const char* source = g_dialogCaller != nullptr ? g_dialogCaller(this, call) : nullptr;
        if (source == nullptr) return false;
        CString text(source);
        return g_windowHost->OpenDialogWindow(this, text.data, true, title.data, windowClass.data);
    }
    return g_windowHost->OpenDialogWindow(this, pageName.data, false, title.data, windowClass.data);
}

void CObject::CloseWindow() {
    CObject* face = GetInterfaceObject();
    if (face != nullptr) {
        face->ClearHistory();
        if (g_windowHost != nullptr) g_windowHost->CloseWindowsInside(face, nullptr);
    }
    // The object's own window goes last, after the windows inside the interface object have been
    // closed.
    if (Side().window != nullptr && g_windowHost != nullptr) g_windowHost->DestroyOwnWindow(this);
}

// ---- content files ----

void CObject::RemovePaths() {
    // Drops an explicit export name, so GetExportFileName derives the path again from the texts as
    // they now stand.
    stateByte4 = 0;
    CFilePath load(Side().loadFileName);
    CString folder;
    load.GetFolder(folder);
    if (loadFileFlag != 0 && folder.length > 0) {
        // Only the stored path changes; no file is copied or moved here. A load file without a
        // folder part is left alone and not reloaded.
        load.MoveToFolder(GetWorkDirectory());
        EditSide().loadFileName = load;
        SetModified(nullptr);
        Reload();
    }
    for (int32_t i = 0; i < PropertyCount(); ++i) {
        CUnit* value = PropertyValue(i);
        // Objects held in properties are treated the same way, except action scripts.
        if (value->IsObject() && !value->IsActionScript()) static_cast<CObject*>(value)->RemovePaths();
    }
}

void CArray::RemovePaths() {
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        if (item->IsObject()) static_cast<CObject*>(item)->RemovePaths();
    }
    // The items come first, then the array's own load file and properties through the base method.
    CObject::RemovePaths();
}

void CObject::CopyContentFiles(const char* folder, uint32_t flags) {
    // Flag 1 copies the file and 2 moves it, with 1 winning if both are set; 4 allows an existing
    // file to be replaced. Flags 8, 0x10 and 0x20 admit bitmaps, sounds and other content.
    if (loadFileFlag != 0) {
        CFilePath source(Side().loadFileName);
        CFilePath destination(Side().loadFileName);
        destination.MoveToFolder(folder);
        bool kindAllowed = IsBitmap() ? (flags & 8) != 0 : IsSound() ? (flags & 0x10) != 0 : (flags & 0x20) != 0;
        // A file already in the target folder is skipped, so it is never copied onto itself.
        if (!(destination == source) && kindAllowed) {
            char line[kMessageBufferSize];
            if (!FileExists(source.data)) {
                std::snprintf(line, sizeof line, "Cannot find %s", EscapePageText(source.data));
                OutputMessage(line);
            }
            if (flags & 1) {
                bool exists = FileExists(destination.data);
                // With flags 9 a bitmap whose target exists is not copied and the message below
                // says so; with 13 the target is overwritten.
                bool copied = (!exists || (flags & 4)) && CopyFileTo(source.data, destination.data);
                if (copied) {
                    std::snprintf(line, sizeof line, "Copied %s to %s", CString(EscapePageText(source.data)).data,
                                  EscapePageText(destination.data));
                    OutputMessage(line);
                    // The path is switched only after the copy has succeeded, so a failed copy
                    // leaves the object on its old file.
                    EditSide().loadFileName = destination;
                    SetModified(nullptr);
                } else if (exists) {
                    // The object keeps showing its own file: the one already there may be another.
                    std::snprintf(line, sizeof line, "File already exists %s", EscapePageText(destination.data));
                    OutputMessage(line);
                }
            } else if (flags & 2) {
                if ((flags & 4) && FileExists(destination.data)) std::remove(destination.data);
                if (RenameFile(source.data, destination.data)) {
                    std::snprintf(line, sizeof line, "Moved %s to %s", CString(EscapePageText(source.data)).data,
                                  EscapePageText(destination.data));
                    OutputMessage(line);
                    EditSide().loadFileName = destination;
                    SetModified(nullptr);
                }
            }
        }
    }
    for (int32_t i = 0; i < PropertyCount(); ++i) {
        uint32_t propertyFlags = PropertyFlags(i);
        CUnit* value = PropertyValue(i);
        // Properties with one of these flags are passed over together with everything below them.
        if (propertyFlags & (kPropNotSaved | kPropNotCopied | kPropSaveWithLoadFile)) continue;
        if (!value->IsObject() || value->IsActionScript()) continue;
        CObject* child = static_cast<CObject*>(value);
        child->CopyContentFiles(folder, flags);
        // Released only after the call above has handled the child's file and its own properties.
        child->ReleaseContent();
    }
}

void CArray::CopyContentFiles(const char* folder, uint32_t flags) {
    // The array's own file and properties are handled first, then the items, which follow the same
    // rules as objects held in properties.
    CObject::CopyContentFiles(folder, flags);
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        if (!item->IsObject() || item->IsActionScript()) continue;
        CObject* object = static_cast<CObject*>(item);
        object->CopyContentFiles(folder, flags);
        object->ReleaseContent();
    }
}
