// CProject (script class "Project", type id 240): the document that carries a project's settings
// (frame rate, export target and sizes, SWF, GIF, video, projector, compiler, component, upload and
// click-through options) and its stage. It is a Bitmap, so a project is itself a drawable element with
// a canvas, a background and children; the movie and frame-sequence documents derive from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/string_list.h"
#include "raster/image/bitmap.h"

class CEventScripts;
class CSwfExport;

constexpr int32_t kTypeProject = 240;

// One row of the settings table: the key, its type code (3 number, 6 text, 7 boolean), its default
// as text and its property flags.
struct CProjectSetting {
    const char* key;
    int32_t typeCode;
    const char* defaultText;
    uint32_t flags;
};
// The settings every project declares, in declaration order.
const std::vector<CProjectSetting>& ProjectSettings();

class CProject : public CBitmap {
public:
    // With flags the settings are declared; without (a clone or a load fills the object) only the type
    // chain and the run-time state are set up.
    explicit CProject(uint32_t flags);
    ~CProject() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;

    // The upload password in clear text (opened when the document holds it sealed).
    std::string GetFtpPassword() const;
    // Seals the upload password, so that no clear text is written.
    bool Save(CObjectFile& file) override;
    bool LoadFile(const char* fileName) override;
    // A project opens in a document window of its own, not as a picture.
    bool Open() override { return CObject::Open(); }
    // Draws the project as a stage: the forced background and its frame, the background picture laid
    // out by background_bitmap_mode ("single", "stretch" or "tile"; any other mode draws none), then
    // the content.
    bool DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) override;

    double GetFrameRate() const;
    // export and exportAs: by the export file name's extension (timeline/project_export.h).
    bool Export() override;
    bool ExportAs() override;

    // Movies, projects and frame sequences are sprites: their tick polls, steps physics and runs
    // onEnterFrame whatever enable_sprite says.
    bool IsSprite() const override { return true; }

    // Run-time state (never saved).
    double runFrameRate = 20.0;
    int32_t tickCount = 0;
    int64_t startCounter = 0;
    double lastFrameTime = 0;
    double runTime = 0;
    CProject* runCopy = nullptr;
    CProject* runSource = nullptr;
    std::vector<std::string> runMessages;
    bool stopOnError = false;
    bool errorReported = false;
    bool playsWithoutEventDisplay = true;
    bool cursorHidden = false;
    bool pointerFlag = false;
    // The SWF export this project is the export copy of, while it runs (owned by the export driver;
    // never copied to a clone).
    CSwfExport* swfExport = nullptr;
    // The notes of the export running on this document, each once (AddExportNote): the export empties
    // the list when it starts and shows the notes when it ends.
    CStringList exportNotes;

    // The event scripts registered for the run (owned; made when a run starts).
    CEventScripts* eventScripts = nullptr;

    // A running project plays its frames, an editor project watches its run copy (project_run.cpp).
    void IdleTick() override;

protected:
    // The settings of the Project class, for the classes that extend it.
    void DeclareSettings();
    // Copies what a clone of a project takes over.
    void CopyProjectTo(CProject* copy, uint32_t flags);
    int32_t frameRateIndex_ = -1;
    int32_t scriptModeIndex_ = -1;
};

// The project as a CProject when it is one (null otherwise).
CProject* AsProject(CUnit* unit);

// Adds the note to the export notes of the project's document (the document a run or export copy was
// made from, else the project itself) unless an equal note is there.
void AddExportNote(CProject* project, const char* note);

// Installs the project services of the runtime classes (stage size, frame rate, cursor flag).
void InstallProjectServices();
