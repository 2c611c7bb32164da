// Open, save and folder dialogs behind one small interface. A request describes the dialog (title,
// start folder and name, filters, preselected filter, multiple selection, must-exist and
// overwrite-prompt); a runner shows it and answers the chosen paths. The window framework installs
// the runner that shows the program's own dialog; tests queue scripted answers that stand in for
// the person. Without either, every dialog is cancelled.
// The documents' own dialogs are built on it (object/document_dialogs.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FileDialogKind : uint8_t { kOpen, kSave, kFolder };

struct FileDialogFilter {
    std::string description;
    std::string pattern;  // "*.bmp;*.gif"
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::kOpen;
    std::string title;
    std::string folder;   // start folder, empty for the runner's choice
    std::string name;     // text of the name box
    std::vector<FileDialogFilter> filters;
    int32_t index = 0;    // preselected filter, counted from 1 (0: the first)
    bool multiple = false;
    bool mustExist = false;
    bool overwritePrompt = false;
    // The extension the dialog appends for filter entry n + 2 (save dialogs without an extension).
    std::vector<std::string> extensions;
};

// What the person did: chose one or more paths (full paths, or names relative to the start
// folder), or cancelled.
struct FileDialogAnswer {
    bool chosen = false;
    std::vector<std::string> paths;
};

// Shows the dialog; true with at least one path when the person chose.
using FileDialogRunner = bool (*)(FileDialogRequest& request, FileDialogAnswer& answer, void* user);
void SetFileDialogRunner(FileDialogRunner runner, void* user);

// One scripted step: cancel, or type a name (absolute, or relative to the dialog's folder),
// optionally after picking the filter entry pickIndex (counted from 1; 0 picks nothing). Several
// names answer a multiple-selection dialog.
struct FileDialogScript {
    bool cancel = false;
    std::vector<std::string> names;
    int32_t pickIndex = 0;
};
void PushFileDialogAnswer(const FileDialogScript& step);
void ClearFileDialogAnswers();
int32_t PendingFileDialogAnswers();
// The last request shown (tests inspect titles, folders, names and filters).
const FileDialogRequest& LastFileDialogRequest();

// Runs a request through the queue, the installed runner, or cancels.
bool RunFileDialog(FileDialogRequest& request, FileDialogAnswer& answer);

// What the dialog does when the person picks filter entry index (counted from 1): with an
// extension list and an index above 1, the name's extension becomes entry index - 2 of the list;
// true when the name changed.
bool FileDialogTypeChanged(const FileDialogRequest& request, int32_t index, std::string& name);

// The filter buffer's zero-separated description and pattern pairs as filter entries.
std::vector<FileDialogFilter> ParseFilterList(const char* buffer);

// Where the file part of a path begins: after its last '/' or '\\' (0 when it has none).
size_t FileDialogNameStart(const std::string& path);
