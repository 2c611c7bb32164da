/*
 * Works out where separately written component files go and keeps two different pictures from
 * sharing one file name. The folder comes from the export file and the project setting, the file
 * name from the element; a claim table kept by the caller then settles name clashes by numbering.
 * Full and relative paths are changed together throughout, so that they keep naming the same file.
 */
#include "timeline/component_paths.h"

#include <cctype>
#include <cstdio>

#include "core/paths.h"
#include "platform/files.h"
#include "timeline/project.h"

namespace {

// The folder of the file (without a trailing "/"); "." for a bare name.
std::string FolderOf(const char* path) {
    std::string p(path != nullptr ? path : "");
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // A file directly under the root keeps "/", as cutting at the slash would leave an empty
    // folder.
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

void GetComponentFolder(CProject* project, std::string& full, std::string& relative, bool makeFolder) {
    // An export copy answers with the file of the document it was made from.
    CProject* source = project->runSource != nullptr ? project->runSource : project;
    // Only the export file name comes from the source document; the folder setting below is read
    // from the project passed in.
    CFilePath exportFile(source->GetExportFileName());
    exportFile.NormalizeSeparators();
    const std::string exportFolder = FolderOf(exportFile.data);
    const char* setting = project->GetTextProperty("component_folder");
    CFilePath given(setting != nullptr ? setting : "");
    given.NormalizeSeparators();
    relative = given.data;
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    full = relative.empty() ? exportFolder : Joined(exportFolder, relative);
    // A walk that writes no files leaves the disk alone.
    if (!makeFolder || SysIsFolder(full.c_str())) return;
    // One level only: the folder is made when its parent is there.
    if (SysIsFolder(FolderOf(full.c_str()).c_str())) SysMakeFolder(full.c_str());
    // Asking the disk again covers both a failed creation and a missing parent.
    if (SysIsFolder(full.c_str())) return;
    full = exportFolder;
    relative.clear();
}

void GetComponentPaths(CObject* element, CProject* exportCopy, std::string& full, std::string& relative,
                       const char* extension, bool makeFolder) {
    std::string folder, relativeFolder;
    GetComponentFolder(exportCopy, folder, relativeFolder, makeFolder);
    CFilePath name(element->GetExportFileName());
    name.NormalizeSeparators();
    CString fileName;
    // Only the last part of the element's name is kept: "art/My Logo.png" with extension "swf"
    // ends up as "my_logo.swf".
    name.GetFileName(fileName);
    CFilePath file(fileName.data);
    file.SetExtension(extension);
    std::string lower;
    for (const char* c = file.data; *c != 0; ++c)
        lower += *c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    full = Joined(folder, lower);
    relative = Joined(relativeFolder, lower);
}

void NumberComponentPaths(std::string& full, std::string& relative, int32_t n) {
    const std::string suffix = "_" + std::to_string(n);
    for (std::string* path : {&full, &relative}) {
        const size_t slash = path->find_last_of('/');
        const size_t dot = path->find_last_of('.');
        // A dot counts as the start of an extension only after the last slash: "a/logo.swf"
        // becomes "a/logo_2.swf", but "a.b/logo" becomes "a.b/logo_2".
        path->insert(dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path->size(),
                     suffix);
    }
}

std::string ComponentPictureKey(const char* loadFile, const void* element, int32_t width, int32_t height, bool repeat,
                                bool fit) {
    const std::string shape = "|" + std::to_string(width) + "|" + std::to_string(height) + "|" +
                              std::to_string(repeat ? 1 : 0) + "|" + std::to_string(fit ? 1 : 0);
    if (loadFile != nullptr && loadFile[0] != 0) return std::string("file:") + loadFile + shape;
    char at[32];
    // The element's address makes the key unique only while the element exists, so elements must
    // outlive the claims made for them.
    std::snprintf(at, sizeof at, "|%p", element);
    return "element" + shape + at;
}

bool ClaimComponentPaths(CComponentClaims& claims, const std::string& key, std::string& full, std::string& relative) {
    const std::string firstFull = full, firstRelative = relative;
    for (int32_t n = 2;; ++n) {
        auto claimed = claims.emplace(full, key);
        if (claimed.second) return false;
        if (claimed.first->second == key) return true;
        // Each try starts from the first name, giving "logo_2" and then "logo_3" instead of
        // "logo_2_3".
        full = firstFull;
        relative = firstRelative;
        NumberComponentPaths(full, relative, n);
    }
}

bool ClaimOwnComponentFile(CComponentClaims& claims, CObject* element, CProject* exportCopy, bool write,
                           std::string& full, std::string& relative) {
    GetComponentPaths(element, exportCopy, full, relative, "swf", write);
    // The claim is made even when nothing is written, so walks in the same order arrive at the
    // same numbers. It must precede the file test below, because it may change the path.
    ClaimComponentPaths(claims, ComponentPictureKey(nullptr, element, 0, 0, false, false), full, relative);
    return write && (exportCopy->GetBooleanProperty("component_replace") || !FileExists(full.c_str()));
}
