/*
 * Copies, renames, deletes and trashes files, with error codes turning the failures of the
 * filesystem calls into a false result. The move, copy and trash functions for lists all end in
 * RunOperation, which turns the names into existing paths, decides whether the target is a folder
 * or a new file path, and then handles the sources one by one. A source that fails makes the
 * result false but does not stop the rest. No state is kept between calls.
 */
#include "core/file_ops.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/string_list.h"
#include "core/text_string.h"
#include "platform/trash.h"

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The file-name part of a listed name placed in folder.
std::string PlaceInFolder(const char* folder, const char* name) {
    // Folder parts of the name are dropped, and both kinds of slash count as separators: folder
    // "out" and name "a/b\c.txt" give "out/c.txt".
    std::string text(name != nullptr ? name : "");
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsSeparator(text[i])) start = i + 1;
    }
    std::string file = text.substr(start);
    std::string base(folder != nullptr ? folder : "");
    if (base.empty()) return file;
    if (!IsSeparator(base.back())) base += '/';
    return base + file;
}

bool Exists(const std::string& path) {
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and can be moved or trashed.
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

bool CopyOne(const std::string& source, const std::string& target) {
    std::error_code ec;
    // copy_file does not take folders. The recursive copy merges into a folder that already exists
    // and replaces files of the same name.
    if (fs::is_directory(source, ec)) {
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        return !ec;
    }
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool MoveOne(const std::string& source, const std::string& target) {
    std::error_code ec;
    fs::rename(source, target, ec);  // replaces an existing file in one step
    if (!ec) return true;
    // A rename cannot cross file systems. Only that error leads to copying and deleting, and the
    // source is removed only after its copy succeeded.
    if (ec != std::errc::cross_device_link) return false;
    if (!CopyOne(source, target)) return false;
    fs::remove_all(source, ec);
    return !ec;
}

std::vector<std::string> ExistingSources(const char* folder, const std::vector<std::string>& names) {
    std::vector<std::string> sources;
    for (const std::string& name : names) {
        std::string path = PlaceInFolder(folder, name.c_str());
        if (Exists(path)) sources.push_back(path);
    }
    return sources;
}

bool RunOperation(const char* folder, const std::vector<std::string>& names, const char* target,
                  ShellOperation operation) {
    std::vector<std::string> sources = ExistingSources(folder, names);
    bool ok = true;
    if (operation == ShellOperation::kDelete) {
        // The call stands to the left of && so that it still runs after an earlier failure.
        for (const std::string& source : sources) ok = MoveToTrash(source.c_str()) && ok;
        return ok;
    }
    // Without a target the call succeeds only when there was nothing to do. This test also keeps
    // back() below from being used on an empty string.
    if (target == nullptr || *target == 0) return sources.empty();
    std::string destination(target);
    std::error_code ec;
    // Several sources cannot share one file path, so more than one forces a folder, and so does a
    // trailing separator. A single source with target "new/" goes into the folder new; with target
    // "new" it becomes the file new, unless a folder of that name exists.
    bool intoFolder = fs::is_directory(destination, ec) || sources.size() > 1 || IsSeparator(destination.back());
    if (intoFolder && !fs::is_directory(destination, ec) && !sources.empty()) {
        fs::create_directories(destination, ec);
        if (ec) return false;
    }
    for (const std::string& source : sources) {
        std::string to = intoFolder ? PlaceInFolder(destination.c_str(), source.c_str()) : destination;
        // A source that already is the target is left alone and counts as done. When the target
        // does not exist yet the answer is false and the work goes on.
        if (fs::equivalent(source, to, ec)) continue;
        bool done = operation == ShellOperation::kCopy ? CopyOne(source, to) : MoveOne(source, to);
        ok = done && ok;
    }
    return ok;
}

std::vector<std::string> NamesOf(const CStringList& list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const char* text = list.GetAt(i);
        if (text != nullptr) names.emplace_back(text);
    }
    return names;
}

}  // namespace

bool CopyFileTo(const char* source, const char* target) {
    if (source == nullptr || target == nullptr) return false;
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool RenameFile(const char* oldName, const char* newName) {
    if (oldName == nullptr || newName == nullptr) return false;
    return std::rename(oldName, newName) == 0;
}

bool DeleteListedFiles(const char* folder, const CStringList& list) {
    bool result = false;
    for (int32_t i = 0; i < list.Count(); ++i) {
        std::string path = PlaceInFolder(folder, list.GetAt(i));
        std::error_code ec;
        // Folders and missing names are passed over without touching the result. The symlink test
        // lets through links whose target is missing.
        if (!fs::is_regular_file(path, ec) && !fs::is_symlink(path, ec)) continue;
        result = fs::remove(path, ec) && !ec;
    }
    return result;
}

bool ShellFileOperation(const char* folder, const CStringList& list, const char* target, ShellOperation operation) {
    return RunOperation(folder, NamesOf(list), target, operation);
}

bool ShellMoveFiles(const char* folder, const CStringList& list, const char* target) {
    return ShellFileOperation(folder, list, target, ShellOperation::kMove);
}

bool ShellCopyFiles(const char* folder, const CStringList& list, const char* target) {
    return ShellFileOperation(folder, list, target, ShellOperation::kCopy);
}

bool ShellDeleteFiles(const char* folder, const CStringList& list) {
    return ShellFileOperation(folder, list, nullptr, ShellOperation::kDelete);
}

void SplitPath(CString* folderOut, CString* nameOut, const char* path) {
    const char* text = path != nullptr ? path : "";
    int32_t last = -1;
    // Starting at 1 keeps a leading separator in the name: "/a" gives an empty folder and "/a",
    // while "/a/b" gives "/a" and "b". Testing text[i - 1] first stops an empty text before index
    // 1 is read.
    for (int32_t i = 1; text[i - 1] != 0 && text[i] != 0; ++i) {
        if (IsSeparator(text[i])) last = i;
    }
    if (last < 0) {
        if (folderOut != nullptr) *folderOut = "";
        if (nameOut != nullptr) *nameOut = text;
        return;
    }
    if (folderOut != nullptr) folderOut->AssignBytes(last, text);
    if (nameOut != nullptr) *nameOut = text + last + 1;
}
