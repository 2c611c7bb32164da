// What the exports keep per document between and during exports: the ready flag, clear while an
// export of the document runs, so that an export started from inside it (a script, a progress
// refresh) returns false at once; and the list of files the exports wrote.
#pragma once

#include <string>
#include <vector>

class CProject;

bool IsExportReady(const CProject* document);
void SetExportReady(const CProject* document, bool ready);

// Records a written file once more in the document's exported files (the source document's when
// called on an export copy: the caller passes the source).
void AddExportFile(const CProject* document, const char* path);
const std::vector<std::string>& ExportedFiles(const CProject* document);
// Forgets what is kept for the document (its end).
void ForgetExportState(const CProject* document);
