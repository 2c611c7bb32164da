// Document file types: the table that maps file extensions to the classes that open them, the
// creation of objects for files by extension, the loading of documents from files, and the filter
// texts of the open and export dialogs.
#pragma once

#include <cstdint>

class CObject;
class CStringList;
class CUnit;

// ---- dialog filters ----
// The shared filter buffer: description and pattern pairs, each followed by a zero byte, the whole
// list by a second zero byte. Each build starts by emptying it.
const char* FileFilterBuffer();
int32_t FileFilterLength();  // bytes up to and including the last pair's zero byte
// Open dialogs: the groups of the kind (or every group without a kind), always "All files" last.
void BuildOpenFileFilter(const char* kind);
// Export dialogs of a kind ("Project", "Bitmap", "Sound", "Video", "Script"); the extensions of the
// single-format entries in filter order (shared list), or null for any other kind.
const CStringList* BuildExportFileFilter(const char* kind);

// ---- the file-type table ----
// Fills the table once at start-up, after the type registry (one row per extension, 56 in all).
void RegisterFileTypes();
// Appends one row; without a prototype reports "No base object for %s" and adds nothing.
void RegisterFileType(const char* extension, CUnit* prototype, CUnit* importer);
int32_t FileTypeCount();
const char* FileTypeExtension(int32_t i);
CUnit* FileTypePrototype(int32_t i);
CUnit* FileTypeImporter(int32_t i);
// Row of an extension, ignoring case; -1 when absent.
int32_t FindFileType(const char* extension);
// Empties the table (tests and shutdown).
void ClearFileTypes();

// The extension of a file name for the table: after the last ".", up to a "#".
const char* FileTypeOf(const char* fileName);

// A fresh clone of the document prototype for the file's extension; reports
// "Unknown file format: %s" and gives null when the extension is not registered.
CObject* CreateDocumentForFile(const char* fileName);
// The same from the importer of the extension when it has one.
CObject* CreateObjectForFile(const char* fileName);

// A new object read from the file, with no counted owner; null when it cannot be read.
CObject* LoadObjectFile(const char* fileName, bool openSwfAsDocument);
// The object stored in the bytes of a whole object file, of the class the file names, loaded as
// LoadObjectFile loads it (name stands for the file in messages and as the object's file name);
// null, reported, when the bytes hold none.
CObject* LoadObjectFromMemory(const void* bytes, int32_t size, const char* name);
// LoadObjectFile with the flag set, then opened; null when it cannot be opened.
CObject* LoadDocument(const char* fileName);
// A Bitmap or an AnimateFrames from a GIF file; null until the raster readers are present, or when
// the file cannot be read.
CObject* LoadGifFile(const char* fileName);

// Seam for the raster subsystem: reads an image file into a new object (a Bitmap, or an
// AnimateFrames for animated files); null after a report. Until an image reader is installed,
// every image format is reported as not yet readable.
using ImageFileReader = CObject* (*)(const char* fileName);
void SetImageFileReader(ImageFileReader reader);
