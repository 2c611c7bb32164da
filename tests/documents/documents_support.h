// Shared set-up of the document tests: the registry, temporary folders, trees to save and helpers
// that read and write object files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_file.h"
#include "object/array.h"
#include "object/object.h"

void EnsureDocumentsSetup();
// A fresh folder under the test's temporary folder.
std::string FreshFolder(const std::string& name);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

CObject* NewObjectOf(const char* className);
CArray* NewArrayOf(const char* className);
void AddItem(CArray* container, CObject* item);
void SetNumber(CObject* o, const char* name, double value, uint32_t flags = 0);
void SetText(CObject* o, const char* name, const char* text, uint32_t flags = 0);
void SetBoolean(CObject* o, const char* name, bool value, uint32_t flags = 0);
void SetObject(CObject* o, const char* name, CUnit* value, uint32_t flags = 0);

// A project with a movie, two frames and elements carrying number, text, boolean, object, array and
// script properties.
CArray* BuildSampleProject();
// A tree of about n objects.
CArray* BuildSyntheticTree(int32_t n);

// The finished bytes of an object's object file, built in memory for the path.
std::string SaveToBytes(CObject* object, const char* path);

// The uncompressed body of an object file and its tables, for record-level assertions.
struct ParsedObjectFile {
    uint32_t trailer[11] = {};
    std::string body;
    std::vector<double> numbers;
    std::vector<std::string> strings;
};
bool ParseObjectFile(const std::string& bytes, ParsedObjectFile& out);
