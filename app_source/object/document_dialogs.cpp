/*
 * Runs the save, open and folder choosers: each function fills a FileDialogRequest, hands it to
 * RunFileDialog and takes the answer's paths. Single results are copied into static buffers, and
 * several chosen files go into the caller's list. Save and open keep separate lists of description
 * and path, so that the next dialog for the same description starts in the folder last used. The
 * filter builders and ParseFilterList share one text buffer, so each build must come right before
 * its parse.
 */
#include "object/document_dialogs.h"

#include <cstring>
#include <string>

#include "core/file_ops.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "object/document_types.h"
#include "platform/file_dialog.h"

namespace {

// Remembered paths for the run: descriptions and, at the same index, the path last chosen.
struct RememberedPaths {
    // The two lists must grow and be cleared together, since an index found in one is used in the
    // other.
    CStringList descriptions;
    CStringList paths;
};
RememberedPaths& SaveRemembered() {
    static RememberedPaths remembered;
    return remembered;
}
RememberedPaths& OpenRemembered() {
    static RememberedPaths remembered;
    return remembered;
}

constexpr int kDialogBufferSize = 1024;
char g_saveResult[kDialogBufferSize];
char g_openResult[kDialogBufferSize];
char g_folderResult[4096];
// The text the name box kept after the last save dialog.
std::string g_lastSaveName;

// Cuts the path just before its file part, dropping the separator: in "/docs/a.txt" the name
// starts at 6, which gives "/docs". A bare name gives an empty folder.
std::string FolderOf(const std::string& path) {
    size_t start = FileDialogNameStart(path);
    if (start == 0) return std::string();
    return path.substr(0, start - 1);
}

// The extension of a path's file part (after its last "."), empty when there is none.
std::string ExtensionOfPath(const std::string& path) {
    size_t start = FileDialogNameStart(path);
    size_t dot = path.rfind('.');
    // A dot before the file part belongs to a folder: in "/my.docs/readme" the dot is at 3 and the
    // name starts at 9, so there is no extension.
    if (dot == std::string::npos || dot < start) return std::string();
    return path.substr(dot + 1);
}

// A null description shares the entry of the empty one. A known description has its path replaced,
// so each is stored once.
void Remember(RememberedPaths& remembered, const char* description, const char* path) {
    const char* key = description != nullptr ? description : "";
    int32_t i = remembered.descriptions.Find(key);
    if (i < 0) {
        remembered.descriptions.Add(key);
        remembered.paths.Add(path);
    } else {
        remembered.paths.SetAt(i, path);
    }
}

const char* Remembered(RememberedPaths& remembered, const char* description) {
    int32_t i = remembered.descriptions.Find(description != nullptr ? description : "");
    return i < 0 ? nullptr : remembered.paths.GetAt(i);
}

// Cuts text that does not fit: a 1024-byte buffer takes 1023 characters and the closing zero. The
// size must be at least 1, or size - 1 would wrap around.
void CopyResult(char* buffer, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

}  // namespace

const char* SaveFileDialog(const char* verb, const char* startPath, const char* description, const char* extension) {
    FileDialogRequest request;
    request.kind = FileDialogKind::kSave;
    // The verb "Pack" and the description "Project" give "Pack Project As".
    request.title = std::string(verb != nullptr ? verb : "") + " " + (description != nullptr ? description : "") + " As";
    bool hasStart = startPath != nullptr && *startPath != 0;
    if (hasStart) {
        CString folder;
        CString name;
        SplitPath(&folder, &name, startPath);
        request.folder = folder.data;
        request.name = name.data;
    } else if (const char* remembered = Remembered(SaveRemembered(), description)) {
        request.folder = FolderOf(remembered);
        request.name = g_lastSaveName;
    }
    if (extension != nullptr && *extension != 0) {
        std::string entry = std::string(description != nullptr ? description : "") + " (*." + extension + ")";
        request.filters.push_back({entry, std::string("*.") + extension});
    } else {
        // Without a fixed extension the filters come from the export types of the description.
        const CStringList* extensions = BuildExportFileFilter(description);
        request.filters = ParseFilterList(FileFilterBuffer());
        if (extensions != nullptr) {
            for (int32_t i = 0; i < extensions->Count(); ++i) request.extensions.push_back(extensions->GetAt(i));
        }
        if (hasStart && !request.extensions.empty()) {
            std::string ext = ExtensionOfPath(startPath);
            for (size_t p = 0; p < request.extensions.size(); ++p) {
                if (CompareNoCase(request.extensions[p].c_str(), ext.c_str()) == 0) {
                    // The extension at position 0 gives index 2, the one at position 2 gives index
                    // 4. Without a match the index keeps its default.
                    request.index = static_cast<int32_t>(p) + 2;
                    break;
                }
            }
        }
    }
    request.overwritePrompt = true;
    FileDialogAnswer answer;
    bool chosen = RunFileDialog(request, answer);
    // Taken before the check for cancel, so a cancelled dialog also passes its name on to the
    // next.
    g_lastSaveName = request.name;
    if (!chosen) return nullptr;
    CopyResult(g_saveResult, sizeof(g_saveResult), answer.paths.front());
    // After a choice the name follows the stored path, which may have been shortened to the
    // buffer; a path without a file part leaves it empty.
    g_lastSaveName = FileDialogNameStart(g_saveResult) < std::strlen(g_saveResult)
                         ? std::string(g_saveResult + FileDialogNameStart(g_saveResult))
                         : std::string();
    Remember(SaveRemembered(), description, g_saveResult);
    return g_saveResult;
}

namespace {
void PrepareOpenRequest(FileDialogRequest& request, const char* text, const char* description) {
    request.kind = FileDialogKind::kOpen;
    request.title = text != nullptr ? text : "";
    if (description != nullptr && *description != 0) {
        request.title += " ";
        request.title += description;
    }
    // Unlike the save dialog, both folder and name come from the path remembered for this
    // description.
    if (const char* remembered = Remembered(OpenRemembered(), description)) {
        std::string path(remembered);
        request.folder = FolderOf(path);
        request.name = path.substr(FileDialogNameStart(path));
    }
    BuildOpenFileFilter(description);
    request.filters = ParseFilterList(FileFilterBuffer());
    request.mustExist = true;
}
}  // namespace

const char* OpenFileDialog(const char* text, const char* description) {
    FileDialogRequest request;
    PrepareOpenRequest(request, text, description);
    FileDialogAnswer answer;
    // On cancel the previous result and the remembered path stay as they were.
    if (!RunFileDialog(request, answer)) return nullptr;
    CopyResult(g_openResult, sizeof(g_openResult), answer.paths.front());
    Remember(OpenRemembered(), description, g_openResult);
    return g_openResult;
}

// Appends to what the list already holds. The paths bypass the result buffer, so its length does
// not limit them, and the choice is not remembered.
bool OpenFilesDialog(CStringList& list, const char* text, const char* description) {
    FileDialogRequest request;
    PrepareOpenRequest(request, text, description);
    request.multiple = true;
    // Keeps the remembered folder but not the single file name, as several files may be chosen.
    request.name.clear();
    FileDialogAnswer answer;
    if (!RunFileDialog(request, answer)) return false;
    for (const std::string& path : answer.paths) list.Add(path.c_str());
    return true;
}

const char* BrowseForFolder(const char* title) {
    FileDialogRequest request;
    request.kind = FileDialogKind::kFolder;
    request.title = title != nullptr ? title : "";
    request.mustExist = true;
    FileDialogAnswer answer;
    if (!RunFileDialog(request, answer)) return nullptr;
    CopyResult(g_folderResult, sizeof(g_folderResult), answer.paths.front());
    return g_folderResult;
}

// The result buffers are left alone, so paths returned earlier can still be read.
void ForgetDialogFolders() {
    SaveRemembered().descriptions.Clear();
    SaveRemembered().paths.Clear();
    OpenRemembered().descriptions.Clear();
    OpenRemembered().paths.Clear();
    g_lastSaveName.clear();
}
