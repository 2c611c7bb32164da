// The Flash 9 exports of a document: the SWF 9 file whose behaviour is one ABC block compiled by the
// built-in compiler (the document class bound to the main timeline, one frame), and the ActionScript 3
// source of the same classes for an outside compiler. Both work on an export copy, never on the edited
// document, and share the start and end of the SWF 8 driver.
#pragma once

#include <cstdint>
#include <string>

class CProject;
class CSwfExport;

// Writes the document to its export file name as SWF of version swf_version (9 or more). False when an
// export or generation of the document is running (nothing is done then), when a name is both a class
// and a variable, or when the file could not be written (reported); script errors are reported and
// still give a file.
bool ExportSwf9(CProject* document);

// The ActionScript 3 source of the document's movie, appended to text. False when an export or
// generation of the document is running.
bool GenerateActionScript(CProject* document, std::string& text);
// The source into the export file name (extension "as" when it has none); false when not written.
bool WriteActionScriptFile(CProject* document);

// Writes every movie the export queued (those whose SWF movie an element's code prepared) to its own
// export file, the last queued first, with the version and frame rate given and the movie's own stage
// size, and records each file written for the document. False when one could not be written (the
// file layer reports it); the others are still written.
bool WriteExternalSwfMovies(CSwfExport& ex, CProject* document, int32_t version, double rate);

// Installs the exporters into the export dispatcher and the export script methods.
void RegisterSwf9Export();
