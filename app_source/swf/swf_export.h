// CSwfExport: the state of one SWF export of an export copy. It holds the movie that receives the
// character definitions, the depth counter, the export names in use, the movies written to files of
// their own after the main file, the list of exported files, and what the walk keeps of every element
// (export name, instance paths, export depth, placed flag, morph ratio and placements).
//
// The export copy (a project) points at its export through CProject::swfExport while the export runs;
// the driver that makes the export owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "swf/shape_outline.h"
#include "swf/swf_record.h"
#include "timeline/component_paths.h"

class CObject;
class CProject;

// One placement of an element: a character at a depth, with the position used when the flags ask
// for it. Flags: 2 shadow copy (the shadow offset is added), 4 and 0x100 the position is used.
struct CSwfPlacement {
    int32_t characterId = -1;
    int32_t depth = -1;
    int32_t flags = 0;
    int32_t x = 0;
    int32_t y = 0;
    std::string name;  // empty for none
    bool hasName = false;
};

// What the walk keeps of one element.
struct CSwfElementState {
    std::string exportName;
    std::string slashPath;
    std::string dotPath;
    std::vector<std::string> components;
    int32_t exportDepth = 0;
    uint8_t placed = 0;
    uint8_t ratioSet = 0;
    float morphRatio = 0;
    // The keyframe states the element's morph shapes were exported between (compared only).
    const CObject* morphStart = nullptr;
    const CObject* morphEnd = nullptr;
    uint8_t variableChecked = 0;  // the variable name below was looked at (and any fault reported)
    std::string variableName;
    std::vector<CSwfPlacement> placements;
};

class CSwfExport : public CSwfExportTarget {
public:
    // Makes the movie that receives the definitions (resetIds: the character ids start again at 1).
    explicit CSwfExport(bool resetIds = true);
    ~CSwfExport() override;
    CSwfExport(const CSwfExport&) = delete;
    CSwfExport& operator=(const CSwfExport&) = delete;

    CSwfMovie* GetSwfMovie() override { return movie.get(); }
    void AddSwfRecord(CSwfRecord* record) { movie->AddRecord(record); }

    // What the element exporters reach through the target: the export copy, the depth counter, the
    // elements' placements (kept in their states) and the bitmap characters of linked files.
    CObject* GetSwfProject() override { return project; }
    int32_t NextSwfDepth() override { return depth++; }
    void AddSwfPlacement(CObject* element, int32_t characterId, int32_t depth, uint32_t flags, int32_t x,
                         int32_t y) override;
    int32_t FindSwfBitmapCharacter(const char* fileName) override;
    void RegisterSwfBitmapCharacter(const char* fileName, int32_t characterId) override;
    // The export copy this export writes (set by AttachSwfExport), null outside one.
    CObject* project = nullptr;

    int32_t DepthCounter() const { return depth; }
    void SetDepthCounter(int32_t d) { depth = d; }

    // The export names in use and a number beside each.
    void RegisterExportName(const char* name, int32_t value);
    bool IsExportNameUsed(const char* name) const;
    const std::vector<std::string>& UsedNames() const { return usedNames; }
    int32_t ExportNameValue(const char* name) const;

    // A movie written to a file of its own after the main file (held until the export ends).
    void AddExternalSwfMovie(CObject* movieDocument);
    const std::vector<CObject*>& ExternalSwfMovies() const { return externalMovies; }
    // A movie whose records are already made (a component file): queued as above, with its export,
    // which this one keeps and the document points at until this export ends.
    void AddComponentMovie(CProject* movieDocument, std::unique_ptr<CSwfExport> own);

    // The component files written in this export and the pictures they hold (ClaimComponentPaths).
    CComponentClaims& ComponentClaims() { return componentFiles; }

    // The path is added once to the list of the export this one was made for (the export of the
    // project the export copy was cloned from), else to its own.
    void AddExportFile(const char* path);
    const std::vector<std::string>& ExportFiles() const { return exportFiles; }
    CSwfExport* source = nullptr;

    // The export copy's frame rate, for the timelines built during the walk.
    double frameRate = 20;
    // The movie's code is one ActionScript 3 block (a Flash 9 export): the element writers add no
    // ActionScript 2 records, which such a movie never runs.
    bool actionScript3 = false;
    // Refreshes the progress window (after each child and every 10 frames); none by default.
    void (*progress)(void* context) = nullptr;
    void* progressContext = nullptr;
    void RefreshProgress() const {
        if (progress != nullptr) progress(progressContext);
    }
    // After frames 0, 10, 20 and so on of a timeline.
    void RefreshFrameProgress(int32_t frame) const {
        if (frame % 10 == 0) RefreshProgress();
    }

    // The state of an element, made on first use; null-safe Find.
    CSwfElementState& State(const CObject* element);
    const CSwfElementState* Find(const CObject* element) const;
    // Elements with a state, for diagnostics and benchmarks.
    size_t StateCount() const { return states.size(); }

    std::unique_ptr<CSwfMovie> movie;

private:
    int32_t depth = 1;
    std::vector<std::string> usedNames;
    std::vector<int32_t> nameValues;
    std::unordered_map<std::string, int32_t> nameIndex;
    std::vector<CObject*> externalMovies;
    std::vector<std::unique_ptr<CSwfExport>> componentExports;
    std::vector<CProject*> componentDocuments;
    std::vector<std::string> exportFiles;
    std::unordered_map<const CObject*, CSwfElementState> states;
    std::unordered_map<std::string, int32_t> bitmapCharacters;
    CComponentClaims componentFiles;
};

// The export of the project an object belongs to (null outside an export).
CSwfExport* SwfExportOf(CObject* object);
// Makes the export the one of the export copy (null forgets it).
void AttachSwfExport(CProject* exportCopy, CSwfExport* exportState);

// Placements of an element.
void AddSwfPlacement(CSwfExport& ex, CObject* element, int32_t characterId, int32_t depth, int32_t flags, double x,
                     double y, const char* name);
void ClearSwfPlacements(CSwfExport& ex, CObject* element);
// The element's depth override when it has one, else the depth counter.
int32_t GetSwfDepthBase(CSwfExport& ex, CObject* element);
