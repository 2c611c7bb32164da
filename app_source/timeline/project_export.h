// The export operations of the document classes: export/ sits above this layer and installs them at
// start-up. Until then CProject::Export and ExportAs keep the defaults of the object classes.
#pragma once

class CProject;

struct CProjectExportHooks {
    bool (*exportDocument)(CProject* document);
    bool (*exportDocumentAs)(CProject* document);
    // Forgets what the exports keep for a document that ends.
    void (*forgetDocument)(CProject* document);
};
void SetProjectExportHooks(const CProjectExportHooks& hooks);
// Called by the document's destructor.
void ForgetProjectExports(CProject* document);
