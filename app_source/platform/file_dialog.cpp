/*
 * Takes a dialog request to whoever can answer it and brings the answer into one form. Queued
 * script steps go first, one for each request in the order pushed; then comes the installed
 * runner, and with neither the request counts as cancelled. The queue, the runner and the last
 * request are globals shared by all calls. The same rule for swapping a name's extension serves
 * scripted steps and outside callers.
 */
#include "platform/file_dialog.h"

#include <deque>

namespace {

FileDialogRunner g_runner = nullptr;
void* g_runnerUser = nullptr;
std::deque<FileDialogScript> g_answers;
FileDialogRequest g_lastRequest;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

size_t FileDialogNameStart(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsSeparator(path[i])) start = i + 1;
    }
    return start;
}

namespace {

// Only a leading '/' makes a name absolute here, while a folder ending in either separator gets no
// second one.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || (!name.empty() && name[0] == '/')) return name;
    if (IsSeparator(folder.back())) return folder + name;
    return folder + "/" + name;
}

bool RunScripted(FileDialogRequest& request, FileDialogAnswer& answer) {
    FileDialogScript step = g_answers.front();
    g_answers.pop_front();
    if (step.cancel) return false;
    if (step.pickIndex > 0) {
        if (!step.names.empty()) request.name = step.names.front();
        FileDialogTypeChanged(request, step.pickIndex, request.name);
        request.index = step.pickIndex;
        // The first path is built from step.names, so the name with its new extension must go back
        // there.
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
    // Copied before a step or runner can change the request, so the record shows what the caller
    // asked.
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

// With extensions {bmp, gif}, index 3 gives entry 1, so "a.b/pic.bmp" becomes "a.b/pic.gif". A dot
// before the file part is left alone.
bool FileDialogTypeChanged(const FileDialogRequest& request, int32_t index, std::string& name) {
    if (request.extensions.empty() || index <= 1) return false;
    size_t entry = static_cast<size_t>(index - 2);
    if (entry >= request.extensions.size()) return false;
    size_t start = FileDialogNameStart(name);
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
        // An empty pattern means p has already stepped over the closing zero, and another round
        // would read beyond the buffer.
        if (filter.pattern.empty()) break;
    }
    return filters;
}
