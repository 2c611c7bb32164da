// Where an export puts the files of elements written on their own (bitmaps loaded at run time and the
// like): the project's component folder beside the export file, and each element's file in it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class CObject;
class CProject;

// The component folder of the project: the export file's folder joined with "component_folder"
// (relative), created when missing (one level) unless makeFolder is off. When it cannot be made, the
// export file's own folder with an empty relative folder.
void GetComponentFolder(CProject* project, std::string& full, std::string& relative, bool makeFolder = true);

// The element's file in the component folder of the export copy: its export file name moved into that
// folder, the file name lower-cased with its blanks made "_", with the extension; the relative path
// is the relative folder joined with the file name, with forward slashes. Written into a movie as an
// address (loadMovie, URLRequest) it goes through PercentEncodePath; a compiler's file path keeps it.
void GetComponentPaths(CObject* element, CProject* exportCopy, std::string& full, std::string& relative,
                       const char* extension, bool makeFolder = true);

// The n-th file of one name (n from 2): "_n" added to the file name of both paths, before the extension.
void NumberComponentPaths(std::string& full, std::string& relative, int32_t n);

// The component files of one export: each file's path and the key of the picture it holds.
using CComponentClaims = std::unordered_map<std::string, std::string>;

// What makes two pictures one file: the file both show (else the element itself), with the size and fill.
std::string ComponentPictureKey(const char* loadFile, const void* element, int32_t width, int32_t height, bool repeat,
                                bool fit);

// Claims the component file for the picture: a file already claimed for another picture gives the
// numbered paths (NumberComponentPaths, from 2) of the first one free or held by the same picture.
// Answers true when the file was already claimed for this picture (written once, shared).
bool ClaimComponentPaths(CComponentClaims& claims, const std::string& key, std::string& full, std::string& relative);

// The file of an element's own picture (or font) in the component folder: its paths
// (GetComponentPaths, the folder made only when the walk may write files), claimed for the element
// alone. True when the file is to be written now: the walk may write files, and the file is missing or
// the project replaces its components.
bool ClaimOwnComponentFile(CComponentClaims& claims, CObject* element, CProject* exportCopy, bool write,
                           std::string& full, std::string& relative);
