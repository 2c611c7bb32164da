/*
 * Maps each document's address to its exporting flag and list of written files. Setters create an
 * entry on demand while queries only look one up, so an unknown document counts as ready and has
 * no files.
 */
#include "export/export_state.h"

#include <algorithm>
#include <map>

namespace {

struct DocumentState {
    bool exporting = false;
    std::vector<std::string> files;
};

std::map<const CProject*, DocumentState>& States() {
    static std::map<const CProject*, DocumentState> states;
    return states;
}

}  // namespace

bool IsExportReady(const CProject* document) {
    auto found = States().find(document);
    return found == States().end() || !found->second.exporting;
}

void SetExportReady(const CProject* document, bool ready) { States()[document].exporting = !ready; }

void AddExportFile(const CProject* document, const char* path) {
    States()[document].files.push_back(path != nullptr ? path : "");
}

// The reference ends with ForgetExportState; entries added for other documents do not move it.
const std::vector<std::string>& ExportedFiles(const CProject* document) {
    static const std::vector<std::string> none;
    auto found = States().find(document);
    return found == States().end() ? none : found->second.files;
}

void ForgetExportState(const CProject* document) { States().erase(document); }
