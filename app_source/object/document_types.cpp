/*
 * Builds the filter texts of the file dialogs and turns file names into loaded objects. Both
 * filter builders refill one shared buffer, which callers read back through FileFilterBuffer and
 * FileFilterLength. RegisterFileTypes fills a table of extension, prototype and importer that has
 * to be ready before files are opened by extension, since the creators look up a row and clone its
 * unit. LoadObjectFile takes one of three routes: the installed reader for GIF, the class named
 * inside the file for certain object files, or an object chosen by extension that reads the file
 * itself. LoadDocument then opens the result.
 */
#include "object/document_types.h"

#include <cstring>

#include <cstdio>
#include <vector>

#include "core/archive.h"
#include "core/object_file.h"
#include "core/paths.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "object/array.h"
#include "object/document_file.h"
#include "object/object.h"
#include "object/object_names.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "object/object_paths.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

CString& FilterText() {
    static CString text;
    return text;
}

// Kept apart from the text because the finished buffer has zero bytes inside it, so strlen would
// stop after the first description. It is 0 from StartFilter until FinishFilter sets it.
int32_t g_filterLength = 0;

void StartFilter() {
    FilterText().Empty();
    g_filterLength = 0;
}

// Ends both parts with ':', which FinishFilter later turns into zero bytes, so "All files" with
// "*.*" is first stored as "All files:*.*:", 14 bytes. A ':' within a description or pattern would
// be cut in the same way and shift the pairs after it.
void AddFilter(const char* description, const char* pattern) {
    CString& text = FilterText();
    text += description;
    text += ':';
    text += pattern;
    text += ':';
}

// Every ":" becomes a zero byte; the text's own terminator gives the second zero.
void FinishFilter() {
    CString& text = FilterText();
    for (int32_t i = 0; i < text.length; ++i) {
        if (text.data[i] == ':') text.data[i] = 0;
    }
    g_filterLength = text.length;
}

// A null or empty kind matches here but not in KindAsked below. That difference keeps the
// onlyWhenAsked groups out of a dialog opened without a kind.
bool KindIs(const char* kind, const char* group, bool ignoreCase) {
    if (kind == nullptr || *kind == 0) return true;
    return ignoreCase ? CompareNoCase(kind, group) == 0 : std::strcmp(kind, group) == 0;
}

bool KindAsked(const char* kind, const char* group) {
    return kind != nullptr && *kind != 0 && CompareNoCase(kind, group) == 0;
}

}  // namespace

const char* FileFilterBuffer() { return FilterText().data; }
int32_t FileFilterLength() { return g_filterLength; }

void BuildOpenFileFilter(const char* kind) {
    StartFilter();
    bool noKind = kind == nullptr || *kind == 0;
    bool matched = false;
    if (noKind) {
        AddFilter("Common files",
                  "*.project;*.movie;*.animation;*.bitmap;*.paint;*.svg;*.swf;*.wmf;*.bmp;*.gif;*.jpe;*.jpg;"
                  "*.png;*.psd;*.tga;*.wav;*.mp3;*.au;*.avi;*.flv;*.mov;*.mpg;*.wmv");
    }
    // The flag ignoreCase counts only for groups with onlyWhenAsked off, since KindAsked compares
    // without case anyway. A kind is matched against the group name, not against the extensions in
    // the pattern.
    struct Group {
        const char* kind;
        bool ignoreCase;
        bool onlyWhenAsked;
        const char* description;
        const char* pattern;
    };
    static const Group kGroups[] = {
        {"bitmap", true, false, "Bitmaps ... (*.bmp *.gif *.jpg *.png *.psd *.tga)",
         "*.bitmap;*.bmp;*.gif;*.jpe;*.jpg;*.png;*.psd;*.tga"},
        {"vector", true, false, "Vectors ... (*.paint *.svg *.swf *.wmf)", "*.paint;*.svg;*.swf;*.wmf"},
        {"animation", true, false, "Animations ... (*.gif *.movie *.animation *.swf)",
         "*.gif;*.movie;*.animation;*.swf"},
        {"video", true, false, "Video ... (*.avi *.flv *.mov *.mpg *.wmv)",
         "*.3gp;*.asf;*.avi;*.flv;*.mov;*.mp4;*.mpg;*.mpeg;*.vob;*.wmv"},
        {"model", false, false, "Models ... (*.3ds *.obj)", "*.model;*.3ds;*.obj"},
        {"sound", true, false, "Sounds ... (*.wav *.mp3 *.au)", "*.wav;*.mp3;*.au"},
        {"compiler", true, false, "Compilers ... (*.exe)", "*.exe"},
        {"script", true, true, "Scripts ... (*.as *.cs *.vb)", "*.as;*.cs;*.vb"},
        {"Lotix", true, true, "Database (*.Lotix)", "*.Lotix"},
    };
    for (const Group& group : kGroups) {
        bool take = group.onlyWhenAsked ? KindAsked(kind, group.kind) : KindIs(kind, group.kind, group.ignoreCase);
        if (!take) continue;
        AddFilter(group.description, group.pattern);
        if (!noKind) matched = true;
    }
    // A kind that matched no group is taken as an extension itself: "xyz" gives the description
    // "xyz file (*.xyz)" with the pattern "*.xyz".
    if (!noKind && !matched) {
        CString description(kind);
        description += " file (*.";
        description += kind;
        description += ")";
        CString pattern("*.");
        pattern += kind;
        AddFilter(description.data, pattern.data);
    }
    AddFilter("All files", "*.*");
    FinishFilter();
}

// The kind is compared with its exact case, so "bitmap" finds nothing here although the open
// filter accepts it. For an unknown or null kind the filter is left empty, with length 0, and the
// result is null. The returned list is reused: the next call clears it, so a caller that needs it
// longer has to copy it.
const CStringList* BuildExportFileFilter(const char* kind) {
    static CStringList extensions;
    StartFilter();
    extensions.Clear();
    struct Entry {
        const char* description;
        const char* pattern;
    };
    // The count must equal the length of the entries array, as nothing else bounds the loop. The
    // extensions leave out the combined first entry: for "Bitmap", filter entry 0 is the combined
    // one, entry 1 is bmp and list index 0 is also bmp. Adding or moving an entry means changing
    // the list in step.
    struct Kind {
        const char* name;
        const Entry* entries;
        int32_t count;
        const char* extensions;
    };
    static const Entry kProject[] = {
        {"Movie ... (*.exe *.swf *.svg *.gif)", "*.exe;*.swf;*svg;*.gif;*.as"},
        {"Executable (*.exe)", "*.exe"},
        {"Flash (*.swf)", "*.swf"},
        {"Website (*.gif)", "*.gif"},
        {"Jpeg (*.jpg)", "*.jpg"},
        {"Portable (*.png)", "*.png"},
        {"Screensaver (*.scr)", "*.scr"},
        {"Vector (*.svg)", "*.svg"},
    };
    static const Entry kBitmap[] = {
        {"Bitmap ... (*.bmp *.gif *.jpg *.png *.tga)", "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tga"},
        {"Bitmap (*.bmp)", "*.bmp"},
        {"Graphics (*.gif)", "*.gif"},
        {"Jpeg (*.jpg)", "*.jpg"},
        {"Portable (*.png)", "*.png"},
        {"Truecolor (*.tga)", "*.tga"},
    };
    static const Entry kSound[] = {
        {"Sound ... (*.wav *.mp3 *.au)", "*.wav;*.mp3;*.au"},
        {"Windows (*.wav)", "*.wav"},
        {"Music (*.mp3)", "*.mp3"},
        {"Sun (*.au)", "*.au"},
    };
    static const Entry kVideo[] = {
        {"Video ... (*.avi *.flv *.mpg *.wmv)", "*.avi;*.flv;*.mpg;*.mov;*.mp4;*.vob;*.wmv"},
        {"Windows (*.avi)", "*.avi"},
        {"Flash (*.flv)", "*.flv"},
        {"Quicktime (*.mov)", "*.mov"},
        {"Mpeg-1 (*.mpg)", "*.mpg"},
        {"Mpeg-4 (*.mp4)", "*.mp4"},
        {"Mpeg-2 (*.vob)", "*.vob"},
        {"Windows (*.wmv)", "*.wmv"},
    };
    static const Entry kScript[] = {
        {"Script ... (*.as *.cs *.vb)", "*.as;*.cs;*.vb"},
    };
    static const Kind kKinds[] = {
        {"Project", kProject, 8, "exe,swf,gif,jpg,png,scr,svg"},
        {"Bitmap", kBitmap, 6, "bmp,gif,jpg,png,tga"},
        {"Sound", kSound, 4, "wav,mp3,au"},
        {"Video", kVideo, 8, "avi,flv,mov,mpg,mp4,vob,wmv"},
        {"Script", kScript, 1, "as,cs,vb"},
    };
    const CStringList* result = nullptr;
    for (const Kind& k : kKinds) {
        if (kind == nullptr || std::strcmp(kind, k.name) != 0) continue;
        for (int32_t i = 0; i < k.count; ++i) AddFilter(k.entries[i].description, k.entries[i].pattern);
        CStringList::Split(extensions, k.extensions, ",", -1, false);
        result = &extensions;
        break;
    }
    FinishFilter();
    return result;
}

// ---------------------------------------------------------------------------------------------
// The file-type table

namespace {

// The first three members are parallel: index i in each belongs to the same row, so they have to
// grow and be emptied together. An importer may be null. The owned list has no such link to the
// rows; one unit in it can serve several rows.
struct FileTypeTable {
    CStringList extensions;
    std::vector<CUnit*> prototypes;
    std::vector<CUnit*> importers;
    std::vector<CUnit*> owned;  // window and reader objects made for the table
};

FileTypeTable& Table() {
    static FileTypeTable* table = new FileTypeTable;  // lives for the whole run, like its objects
    return *table;
}

// While this is null, GIF files and the other listed image formats are refused with a report
// instead of being tried.
ImageFileReader g_imageReader = nullptr;

// An object made for the table: a clone of the registered prototype, kept for the whole run.
CUnit* MakeForTable(const char* className) {
    // Gives null when the class is not registered or cannot be cloned. For an importer, that null
    // ends up in the row, and CreateObjectForFile then falls back to the prototype.
    CUnit* prototype = FindPrototypeByName(className);
    if (prototype == nullptr) return nullptr;
    CUnit* made = prototype->Clone(kCloneFresh);
    if (made == nullptr) return nullptr;
    SetNotCounted(made);
    Table().owned.push_back(made);
    return made;
}

bool IsExtension(const char* fileName, const char* extension) {
    return CompareNoCase(FileTypeOf(fileName), extension) == 0;
}

CObject* AsObject(CUnit* unit) { return unit != nullptr && unit->IsObject() ? static_cast<CObject*>(unit) : nullptr; }

// The table's units serve as patterns only, so each caller gets its own clone. A clone that is not
// an object is recycled before returning null, which makes the cast at the end valid.
CObject* CloneFromTable(CUnit* source) {
    if (source == nullptr) return nullptr;
    CUnit* made = source->Clone(kCloneFresh);
    if (made != nullptr && !made->IsObject()) {
        RecycleUnit(made);
        return nullptr;
    }
    return static_cast<CObject*>(made);
}

void ReportUnknownFormat(const char* fileName) {
    std::snprintf(MessageBuffer(), kMessageBufferSize, "Unknown file format: %s", EscapePageText(fileName));
    ReportError(MessageBuffer());
}

bool NotInThisBuild(const char* className) {
    for (const char* name : {"Lotix", "ScriptEditor", "HTMLEditor"})
        if (std::strcmp(className, name) == 0) return true;
    return false;
}

// A unique owner for an archive that is given up again.
char g_passingOwner;

}  // namespace

// Returns a shared buffer that the next call overwrites, IsExtension included, so use or copy the
// result at once. "clip.swf#3" gives "swf": the last dot is at index 4, the "#" at 8, and 8 - 4 -
// 1 = 3 bytes are copied. Without a dot, or for null, the result is an empty text, not null.
const char* FileTypeOf(const char* fileName) {
    static CString shared;
    const char* text = fileName != nullptr ? fileName : "";
    const char* dot = std::strrchr(text, '.');
    if (dot == nullptr) {
        shared.Empty();
        return shared.data;
    }
    const char* end = dot + 1;
    while (*end != 0 && *end != '#') ++end;
    shared.AssignBytes(static_cast<int>(end - dot - 1), dot + 1);
    return shared.data;
}

// Checks the prototype before touching the table, so that a refused row leaves the three parallel
// lists equally long. A null importer is accepted, and an extension that is already present is not
// looked for.
void RegisterFileType(const char* extension, CUnit* prototype, CUnit* importer) {
    if (prototype == nullptr) {
        std::snprintf(MessageBuffer(), kMessageBufferSize, "No base object for %s", extension);
        ReportError(MessageBuffer());
        return;
    }
    Table().extensions.Add(extension);
    Table().prototypes.push_back(prototype);
    Table().importers.push_back(importer);
}

void RegisterFileTypes() {
    struct Row {
        const char* extension;
        const char* prototype;
        bool windowObject;     // a window object made for the table
        const char* importer;  // reader class, or null
    };
    static const Row kRows[] = {
        {"movie", "Movie", false, nullptr},       {"project", "Project", false, nullptr},
        {"animation", "Animation", false, nullptr}, {"lotix", "Lotix", false, nullptr},
        {"script", "ActionScript", false, nullptr}, {"swf", "FlashElement", false, nullptr},
        {"object", "Object", false, nullptr},     {"array", "Array", false, nullptr},
        {"event", "SceneEvent", false, nullptr},  {"layer", "Layer", false, nullptr},
        {"bitmap", "Bitmap", false, nullptr},     {"bmp", "Bitmap", false, "Bmp"},
        {"gif", "Bitmap", false, "Gif"},          {"jpg", "Bitmap", false, "Jpeg"},
        {"jpe", "Bitmap", false, "Jpeg"},         {"jpeg", "Bitmap", false, "Jpeg"},
        {"png", "Bitmap", false, "PNG"},          {"psd", "Bitmap", false, "Photoshop"},
        {"tga", "Bitmap", false, "Targa"},        {"paint", "Paint", false, nullptr},
        {"wmf", "Paint", false, "WindowsMetaFile"}, {"svg", "Paint", false, "SVG"},
        {"model", "Model", false, nullptr},       {"3ds", "Model", false, "3dsModel"},
        {"obj", "Model", false, "ObjModel"},      {"video", "Video", false, nullptr},
        {"3gp", "Video", false, nullptr},         {"asf", "Video", false, nullptr},
        {"avi", "Video", false, nullptr},         {"fli", "Video", false, nullptr},
        {"flc", "Video", false, nullptr},         {"flv", "Video", false, nullptr},
        {"mov", "Video", false, nullptr},         {"mp4", "Video", false, nullptr},
        {"mpeg", "Video", false, nullptr},        {"mpg", "Video", false, nullptr},
        {"viv", "Video", false, nullptr},         {"vob", "Video", false, nullptr},
        {"wmv", "Video", false, nullptr},         {"sound", "Sound", false, nullptr},
        {"mp3", "Sound", false, nullptr},         {"wav", "Sound", false, nullptr},
        {"au", "Sound", false, nullptr},          {"htm", "HTML", false, nullptr},
        {"html", "HTML", false, nullptr},         {"doc", "Editor", true, nullptr},
        {"txt", "Editor", true, nullptr},         {"bat", "Editor", true, nullptr},
        {"class", "ScriptEditor", true, nullptr}, {"addon", "ScriptEditor", true, nullptr},
        {"cpp", "ScriptEditor", true, nullptr},   {"cs", "ScriptEditor", true, nullptr},
        {"as", "ScriptEditor", true, nullptr},    {"c", "ScriptEditor", true, nullptr},
        {"h", "ScriptEditor", true, nullptr},     {"dialog", "HTMLEditor", true, nullptr},
    };
    // Filled on first use and local to this call: "doc", "txt" and "bat" all get the one "Editor"
    // clone, and filling the table again after ClearFileTypes makes new ones.
    CUnit* windows[3] = {nullptr, nullptr, nullptr};
    const char* windowClasses[3] = {"Editor", "ScriptEditor", "HTMLEditor"};
    for (const Row& row : kRows) {
        CUnit* prototype = nullptr;
        if (row.windowObject) {
            // One window object per class, shared by the extensions of that class.
            for (int i = 0; i < 3; ++i) {
                if (std::strcmp(row.prototype, windowClasses[i]) != 0) continue;
                if (windows[i] == nullptr) windows[i] = MakeForTable(row.prototype);
                prototype = windows[i];
            }
        } else {
            // This unit belongs to the type registry and is not added to the owned list, so
            // ClearFileTypes leaves it alone.
            prototype = FindPrototypeByName(row.prototype);
            // Frame documents are registered under the name that replaced "Animation".
            if (prototype == nullptr) prototype = FindPrototypeByName(MapOldClassName(row.prototype, 20071023));
        }
        // The listing database and the script and page source editor windows are not in this build
        // yet: their rows are left out quietly; any other class missing is a fault worth reporting.
        if (prototype == nullptr && NotInThisBuild(row.prototype)) continue;
        // Each row with a reader class gets its own clone, so "jpg", "jpe" and "jpeg" hold three
        // separate "Jpeg" units.
        CUnit* importer = row.importer != nullptr ? MakeForTable(row.importer) : nullptr;
        RegisterFileType(row.extension, prototype, importer);
    }
}

int32_t FileTypeCount() { return Table().extensions.Count(); }
const char* FileTypeExtension(int32_t i) { return Table().extensions.GetAt(i); }
// The index is not checked: it must lie from 0 to FileTypeCount() - 1. Test the result of
// FindFileType for -1 before passing it on, as the two creators below do.
CUnit* FileTypePrototype(int32_t i) { return Table().prototypes[static_cast<size_t>(i)]; }
CUnit* FileTypeImporter(int32_t i) { return Table().importers[static_cast<size_t>(i)]; }
int32_t FindFileType(const char* extension) { return Table().extensions.FindNoCase(extension != nullptr ? extension : ""); }

// Empties the rows before destroying the owned objects, so that no row points at a destroyed one
// in the meantime. Units taken directly from the registry are only forgotten.
void ClearFileTypes() {
    FileTypeTable& table = Table();
    table.extensions.Clear();
    table.prototypes.clear();
    table.importers.clear();
    for (CUnit* unit : table.owned) {
        if (unit->IsObject()) DestroyUnit(unit);
    }
    table.owned.clear();
}

CObject* CreateDocumentForFile(const char* fileName) {
    int32_t row = FindFileType(FileTypeOf(fileName));
    if (row < 0) {
        ReportUnknownFormat(fileName);
        return nullptr;
    }
    return CloneFromTable(FileTypePrototype(row));
}

// Differs from CreateDocumentForFile only for rows with an importer: "png" gives a clone of the
// "PNG" reader here and a clone of "Bitmap" there, while "wav" gives a clone of "Sound" from both.
CObject* CreateObjectForFile(const char* fileName) {
    int32_t row = FindFileType(FileTypeOf(fileName));
    if (row < 0) {
        ReportUnknownFormat(fileName);
        return nullptr;
    }
    CUnit* importer = FileTypeImporter(row);
    return CloneFromTable(importer != nullptr ? importer : FileTypePrototype(row));
}

void SetImageFileReader(ImageFileReader reader) { g_imageReader = reader; }

CObject* LoadGifFile(const char* fileName) {
    if (g_imageReader == nullptr) {
        ReportErrorWithText("Image format not readable yet: ", EscapePageText(fileName));
        return nullptr;
    }
    return g_imageReader(fileName);
}

namespace {

// The object of an opened object file, of the class the file names, loaded with its tree.
CObject* LoadOpenedObjectFile(CObjectFile& file, const char* name) {
    // Data in memory has no path, so its name identifies it to the guard. The guard lives until
    // the function returns and so covers LoadRoot, where the objects of the tree may load further
    // files.
    CDocumentLoadGuard guard(file.file.memoryMode ? name : file.file.path.data);
    if (guard.Refused()) return nullptr;
    // The body has to be read before the class name, which is the first thing taken from it. If
    // reading failed, the name stays null, no unit is created and control falls through to the
    // cleanup at the end.
    CArchiveFile* archive = file.ReadBody();
    const char* className = file.failed ? nullptr : file.ReadString();
    CUnit* unit = className != nullptr ? CreateObjectByName(className, nullptr) : nullptr;
    CObject* object = AsObject(unit);
    if (object != nullptr) {
        object->SetFileName(name, 0);
        if (object->LoadRoot(file)) {
            // An archive with entries is handed to the loaded object. An empty one is closed at
            // once; because archives are closed by owner, it is first given the private address of
            // g_passingOwner, so that no other owner's archive is closed with it.
            if (archive != nullptr && archive->Count() > 0) {
                SetArchiveOwner(archive, object);
            } else if (archive != nullptr) {
                SetArchiveOwner(archive, reinterpret_cast<CObject*>(&g_passingOwner));
                CloseArchiveOfOwner(reinterpret_cast<CObject*>(&g_passingOwner));
            }
            return object;
        }
    }
    // Reached when the class is unknown, the unit is not an object or LoadRoot failed. It tests
    // unit rather than object, so that a created unit of the wrong kind is recycled too.
    if (unit != nullptr) RecycleUnit(unit);
    if (archive != nullptr) {
        SetArchiveOwner(archive, reinterpret_cast<CObject*>(&g_passingOwner));
        CloseArchiveOfOwner(reinterpret_cast<CObject*>(&g_passingOwner));
    }
    return nullptr;
}

}  // namespace

CObject* LoadObjectFromMemory(const void* bytes, int32_t size, const char* name) {
    CObjectFile file;
    if (!file.OpenMemory(bytes, size, name != nullptr ? name : "")) return nullptr;
    return LoadOpenedObjectFile(file, name != nullptr ? name : "");
}

CObject* LoadObjectFile(const char* fileName, bool openSwfAsDocument) {
    CString name(fileName != nullptr ? fileName : "");
    if (IsExtension(name.data, "gif")) return LoadGifFile(name.data);
    // For these extensions the class name stored in the file decides what is created, so the
    // prototype in the table is not used.
    if (IsExtension(name.data, "vorp") || IsExtension(name.data, "Lotix") || IsExtension(name.data, "video")) {
        CObjectFile file;
        if (!file.Open(name.data)) return nullptr;
        return LoadOpenedObjectFile(file, name.data);
    }
    CObject* object = nullptr;
    // With the flag set, a "swf" becomes an "SWF" object; without it, the table row supplies a
    // "FlashElement" clone instead.
    if (IsExtension(name.data, "swf") && openSwfAsDocument) {
        object = AsObject(CreateObjectByName("SWF", nullptr));
    } else {
        // Image files are read by the raster subsystem once it is there.
        if (g_imageReader == nullptr) {
            static const char* const kImages[] = {"bmp", "jpg", "jpe", "jpeg", "png", "psd", "tga"};
            for (const char* image : kImages) {
                if (IsExtension(name.data, image)) {
                    ReportErrorWithText("Image format not readable yet: ", EscapePageText(name.data));
                    return nullptr;
                }
            }
        }
        object = CreateDocumentForFile(name.data);
    }
    if (object == nullptr) return nullptr;
    // Holds the new object during LoadFile, so that a reference taken and released in there is not
    // the last one. On success DropReference takes the hold back while the object lives on,
    // uncounted, for the caller; on failure ReleaseReference lets it go.
    AddReference(object);
    if (object->LoadFile(name.data)) {
        DropReference(object);
        return object;
    }
    ReleaseReference(object);
    return nullptr;
}

CObject* LoadDocument(const char* fileName) {
    CObject* object = LoadObjectFile(fileName, true);
    if (object == nullptr) return nullptr;
    if (object->Open()) return object;
    // The loaded object has no counted owner, so when it cannot be opened it has to be destroyed
    // here.
    DestroyUnit(object);
    return nullptr;
}
