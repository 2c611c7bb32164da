/*
 * Keeps the state of one SWF export: the movie, the used names, the bitmap characters by file and
 * each element's placements. AttachSwfExport ties it to a project copy, and SwfExportOf finds it
 * again from the objects of that project. The project's pointer owns nothing, so it must not
 * outlive the state: the destructor clears it for component documents, and passing null to
 * AttachSwfExport clears it for others.
 */
#include "swf/swf_export.h"

#include <algorithm>

#include "elements/image.h"
#include "object/object.h"
#include "timeline/project.h"

CSwfExport::CSwfExport(bool resetIds) : movie(std::make_unique<CSwfMovie>(resetIds)) {}

CSwfExport::~CSwfExport() {
    // A document is detached only while it still points at the export kept for it here. This comes
    // before the references are released, since a release may end the document.
    for (size_t i = 0; i < componentDocuments.size(); ++i)
        if (componentDocuments[i]->swfExport == componentExports[i].get()) componentDocuments[i]->swfExport = nullptr;
    for (CObject* m : externalMovies) ReleaseReference(m);
}

void CSwfExport::RegisterExportName(const char* name, int32_t value) {
    std::string key(name != nullptr ? name : "");
    // The first registration of a name keeps its value. The index stored next is the position in
    // both usedNames and nameValues, so the two grow together.
    if (nameIndex.count(key) != 0) return;
    nameIndex.emplace(key, static_cast<int32_t>(usedNames.size()));
    usedNames.push_back(key);
    nameValues.push_back(value);
}

bool CSwfExport::IsExportNameUsed(const char* name) const {
    return nameIndex.count(std::string(name != nullptr ? name : "")) != 0;
}

int32_t CSwfExport::ExportNameValue(const char* name) const {
    auto it = nameIndex.find(std::string(name != nullptr ? name : ""));
    return it == nameIndex.end() ? -1 : nameValues[static_cast<size_t>(it->second)];
}

void CSwfExport::AddExternalSwfMovie(CObject* movieDocument) {
    if (movieDocument == nullptr) return;
    AddReference(movieDocument);
    externalMovies.push_back(movieDocument);
}

void CSwfExport::AddComponentMovie(CProject* movieDocument, std::unique_ptr<CSwfExport> own) {
    if (movieDocument == nullptr || own == nullptr) return;
    movieDocument->swfExport = own.get();
    // This takes the reference that keeps the document alive until the destructor.
    AddExternalSwfMovie(movieDocument);
    // The two lists stay parallel, as the destructor pairs them by index.
    componentDocuments.push_back(movieDocument);
    componentExports.push_back(std::move(own));
}

void CSwfExport::AddExportFile(const char* path) {
    // An export with a source records its files there, and each path is listed once.
    CSwfExport* target = source != nullptr ? source : this;
    std::string p(path != nullptr ? path : "");
    if (std::find(target->exportFiles.begin(), target->exportFiles.end(), p) == target->exportFiles.end())
        target->exportFiles.push_back(p);
}

// Creates an empty state on first use; Find only looks and gives null instead.
CSwfElementState& CSwfExport::State(const CObject* element) { return states[element]; }

const CSwfElementState* CSwfExport::Find(const CObject* element) const {
    auto it = states.find(element);
    return it == states.end() ? nullptr : &it->second;
}

CSwfExport* SwfExportOf(CObject* object) {
    if (object == nullptr) return nullptr;
    CProject* project = AsProject(object);
    // An object that is itself a project with an export answers for itself before the project
    // around it is asked.
    if (project != nullptr && project->swfExport != nullptr) return project->swfExport;
    project = AsProject(object->GetProject(nullptr));
    return project != nullptr ? project->swfExport : nullptr;
}

void AttachSwfExport(CProject* exportCopy, CSwfExport* exportState) {
    if (exportCopy == nullptr) return;
    exportCopy->swfExport = exportState;
    if (exportState != nullptr) exportState->project = exportCopy;
}

void CSwfExport::AddSwfPlacement(CObject* element, int32_t characterId, int32_t depth, uint32_t flags, int32_t x,
                                 int32_t y) {
    ::AddSwfPlacement(*this, element, characterId, depth, static_cast<int32_t>(flags), x, y, nullptr);
}

int32_t CSwfExport::FindSwfBitmapCharacter(const char* fileName) {
    auto it = bitmapCharacters.find(fileName != nullptr ? fileName : "");
    return it == bitmapCharacters.end() ? -1 : it->second;
}

void CSwfExport::RegisterSwfBitmapCharacter(const char* fileName, int32_t characterId) {
    // emplace keeps the first character registered for a file.
    bitmapCharacters.emplace(fileName != nullptr ? fileName : "", characterId);
}

void AddSwfPlacement(CSwfExport& ex, CObject* element, int32_t characterId, int32_t depth, int32_t flags, double x,
                     double y, const char* name) {
    CSwfPlacement p;
    p.characterId = characterId;
    p.depth = depth;
    p.flags = flags;
    // The cast drops the fraction toward zero: 10.7 becomes 10 and -10.7 becomes -10.
    p.x = static_cast<int32_t>(x);
    p.y = static_cast<int32_t>(y);
    if (name != nullptr) {
        p.name = name;
        p.hasName = true;
    }
    ex.State(element).placements.push_back(std::move(p));
}

void ClearSwfPlacements(CSwfExport& ex, CObject* element) {
    CSwfElementState& s = ex.State(element);
    s.placements.clear();
}

int32_t GetSwfDepthBase(CSwfExport& ex, CObject* element) {
    if (element != nullptr && element->IsElementKind()) {
        CImage* image = static_cast<CImage*>(element);
        int32_t override = image->Rare().swfDepthOverride;
        // Only -1 means no override, so an override of 0 is honoured.
        if (override != -1) return override;
    }
    return ex.DepthCounter();
}
