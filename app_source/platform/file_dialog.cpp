#include "platform/file_dialog.h"

#include <cstring>
#include <deque>
#include <strings.h>

#include "core/file_ops.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "object/document_types.h"

namespace {

FileDialogRunner g_runner = nullptr;
void* g_runnerUser = nullptr;
std::deque<FileDialogScript> g_answers;
FileDialogRequest g_lastRequest;

// Remembered paths for the run: descriptions and, at the same index, the path last chosen.
struct RememberedPaths {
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

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t FileNameStart(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsSeparator(path[i])) start = i + 1;
    }
    return start;
}

std::string FolderOf(const std::string& path) {
    size_t start = FileNameStart(path);
    if (start == 0) return std::string();
    return path.substr(0, start - 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || (!name.empty() && name[0] == '/')) return name;
    if (IsSeparator(folder.back())) return folder + name;
    return folder + "/" + name;
}

// The extension of a path's file part (after its last "."), empty when there is none.
std::string ExtensionOfPath(const std::string& path) {
    size_t start = FileNameStart(path);
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start) return std::string();
    return path.substr(dot + 1);
}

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

void CopyResult(char* buffer, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

bool RunScripted(FileDialogRequest& request, FileDialogAnswer& answer) {
    FileDialogScript step = g_answers.front();
    g_answers.pop_front();
    if (step.cancel) return false;
    if (step.pickIndex > 0) {
        if (!step.names.empty()) request.name = step.names.front();
        FileDialogTypeChanged(request, step.pickIndex, request.name);
        request.index = step.pickIndex;
        if (!step.names.empty()) step.names.front() = request.name;
    }
    for (const std::string& name : step.names) answer.paths.push_back(JoinPath(request.folder, name));
    return !answer.paths.empty();
}

}  // namespace

void SetFileDialogRunner(FileDialogRunner runner, void* user) {
    g_runner = runner;
    g_runnerUser = user;
}

void PushFileDialogAnswer(const FileDialogScript& step) { g_answers.push_back(step); }
void ClearFileDialogAnswers() { g_answers.clear(); }
int32_t PendingFileDialogAnswers() { return static_cast<int32_t>(g_answers.size()); }
const FileDialogRequest& LastFileDialogRequest() { return g_lastRequest; }

bool RunFileDialog(FileDialogRequest& request, FileDialogAnswer& answer) {
    answer = FileDialogAnswer();
    g_lastRequest = request;
    bool chosen = false;
    if (!g_answers.empty()) {
        chosen = RunScripted(request, answer);
    } else if (g_runner != nullptr) {
        chosen = g_runner(request, answer, g_runnerUser);
    }
    if (!chosen) answer.paths.clear();
    answer.chosen = chosen && !answer.paths.empty();
    return answer.chosen;
}

bool FileDialogTypeChanged(const FileDialogRequest& request, int32_t index, std::string& name) {
    if (request.extensions.empty() || index <= 1) return false;
    size_t entry = static_cast<size_t>(index - 2);
    if (entry >= request.extensions.size()) return false;
    size_t start = FileNameStart(name);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= start) name.erase(dot);
    name += ".";
    name += request.extensions[entry];
    return true;
}

std::vector<FileDialogFilter> ParseFilterList(const char* buffer) {
    std::vector<FileDialogFilter> filters;
    if (buffer == nullptr) return filters;
    const char* p = buffer;
    while (*p != 0) {
        FileDialogFilter filter;
        filter.description = p;
        p += filter.description.size() + 1;
        filter.pattern = p;
        p += filter.pattern.size() + 1;
        filters.push_back(filter);
        if (filter.pattern.empty()) break;
    }
    return filters;
}

const char* SaveFileDialog(const char* verb, const char* startPath, const char* description, const char* extension) {
    FileDialogRequest request;
    request.kind = FileDialogKind::kSave;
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
        const CStringList* extensions = BuildExportFileFilter(description);
        request.filters = ParseFilterList(FileFilterBuffer());
        if (extensions != nullptr) {
            for (int32_t i = 0; i < extensions->Count(); ++i) request.extensions.push_back(extensions->GetAt(i));
        }
        if (hasStart && !request.extensions.empty()) {
            std::string ext = ExtensionOfPath(startPath);
            for (size_t p = 0; p < request.extensions.size(); ++p) {
                if (strcasecmp(request.extensions[p].c_str(), ext.c_str()) == 0) {
                    request.index = static_cast<int32_t>(p) + 2;
                    break;
                }
            }
        }
    }
    request.overwritePrompt = true;
    FileDialogAnswer answer;
    bool chosen = RunFileDialog(request, answer);
    g_lastSaveName = request.name;
    if (!chosen) return nullptr;
    CopyResult(g_saveResult, sizeof(g_saveResult), answer.paths.front());
    g_lastSaveName = FileNameStart(g_saveResult) < std::strlen(g_saveResult)
                         ? std::string(g_saveResult + FileNameStart(g_saveResult))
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
    if (const char* remembered = Remembered(OpenRemembered(), description)) {
        std::string path(remembered);
        request.folder = FolderOf(path);
        request.name = path.substr(FileNameStart(path));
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
    if (!RunFileDialog(request, answer)) return nullptr;
    CopyResult(g_openResult, sizeof(g_openResult), answer.paths.front());
    Remember(OpenRemembered(), description, g_openResult);
    return g_openResult;
}

bool OpenFilesDialog(CStringList& list, const char* text, const char* description) {
    FileDialogRequest request;
    PrepareOpenRequest(request, text, description);
    request.multiple = true;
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

void ForgetDialogFolders() {
    SaveRemembered().descriptions.Clear();
    SaveRemembered().paths.Clear();
    OpenRemembered().descriptions.Clear();
    OpenRemembered().paths.Clear();
    g_lastSaveName.clear();
}
