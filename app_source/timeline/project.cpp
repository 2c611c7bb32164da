/*
 * Holds a project document's settings as declared properties, copies them to clones, saves them
 * with the upload password sealed, and answers the runtime's questions about stage size, frame
 * rate and cursor. A table of keys, types and default texts drives the declaration, and the
 * positions of two settings are remembered on the way for quick access. Constructing the first
 * project also installs the runtime services, whose callbacks find the project behind an object
 * and pass other objects on to the services found at installation. Export notes raised on a
 * working copy are sent to the document it was made from.
 */
#include "timeline/project.h"

#include <cstdlib>
#include <cstring>

#include "core/registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "object/property_flags.h"
#include "platform/secret_box.h"
#include "script/event_scripts.h"
#include "script/script_context_host.h"
#include "timeline/project_export.h"
#include "timeline/project_run.h"
#include "values/runtime/project_services.h"
#include "values/runtime/stage.h"
#include "values/value_units.h"

namespace {

constexpr uint32_t kAssignedLast = kPropAlwaysSaved;  // untyped, assigned after the others on load
constexpr uint32_t kStageFlags = kPropTyped | kPropBackLink | kPropNotSaved;

// The export target remembered by the last export, else "swf".
const char* RecentTarget() {
    // Static, because the caller gets a pointer into this string. The pointer holds until the next
    // call assigns the text again, so copy the value before asking a second time.
    static std::string text;
    text = GetRegistryString("Recent", nullptr, "target", "swf");
    if (text.empty()) text = "swf";
    return text.c_str();
}

const CUnitClass kProjectClass = {
    kTypeProject, "Project", nullptr, "bitmap", nullptr, "Sprite", 0, 3,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite | kCapBitmap | kCapProject,
    kDefaultDisplayColor, nullptr, nullptr};

}  // namespace

// Defaults are kept as text and converted by type code in DeclareSettings. A null default stands
// for the remembered export target and works only in a text row, since number and boolean rows
// hand the pointer straight to atof or strcmp.
const std::vector<CProjectSetting>& ProjectSettings() {
    static const std::vector<CProjectSetting> settings = {
        {"frame_rate", kPropertyNumber, "20", kPropTyped},
        {"frame_rate_preview_on", kPropertyBoolean, "false", kPropTyped},
        {"frame_rate_export_on", kPropertyBoolean, "false", kPropTyped},
        {"frame_rate_preview", kPropertyNumber, "20", kPropTyped},
        {"frame_rate_export", kPropertyNumber, "20", kPropTyped},
        {"script_mode", kPropertyText, "lazy", kPropTyped},
        {"export_extension", kPropertyText, nullptr, kAssignedLast},  // the remembered target
        {"export_directory", kPropertyText, "", kPropTyped},
        {"export_scale_mode", kPropertyText, "none", kPropTyped},
        {"export_pixel_width", kPropertyNumber, "640", kPropTyped},
        {"export_pixel_height", kPropertyNumber, "480", kPropTyped},
        {"export_percent_width", kPropertyNumber, "100", kPropTyped},
        {"export_percent_height", kPropertyNumber, "100", kPropTyped},
        {"export_size", kPropertyBoolean, "false", kPropTyped},
        {"export_background", kPropertyBoolean, "false", kPropTyped},
        {"export_fonts_as", kPropertyText, "bitmap", kPropTyped},
        {"export_mode", kPropertyText, "internal", kPropTyped},
        {"swf_version", kPropertyNumber, "8", kAssignedLast},
        {"swf_sound_compression", kPropertyNumber, "2", kPropTyped},
        {"swf_window_mode", kPropertyText, "window", kPropTyped},
        {"swf_quality", kPropertyText, "high", kPropTyped},
        {"swf_security", kPropertyText, "local", kPropTyped},
        {"swf_export_external", kPropertyBoolean, "false", kPropTyped},
        {"swf_show_menu", kPropertyBoolean, "true", kPropTyped},
        {"detection_mode", kPropertyText, "none", kPropTyped},
        {"detection_alternative", kPropertyText,
         "<a href=\"https://get.adobe.com/flashplayer/\">Click to install the latest Flash player</a>", kPropTyped},
        {"gif_palette_mode", kPropertyText, "optimized", kPropTyped},
        {"gif_palette_size", kPropertyNumber, "256", kPropTyped},
        {"gif_transparency", kPropertyBoolean, "false", kPropTyped},
        {"export_video_format", kPropertyText, "flv", kPropTyped},
        {"export_video_sub_format", kPropertyText, "", kPropTyped},
        {"exec_top_window", kPropertyBoolean, "false", kPropTyped},
        {"exec_cover_desktop", kPropertyBoolean, "false", kPropTyped},
        {"exec_full_screen", kPropertyBoolean, "false", kPropTyped},
        {"exec_active_exit", kPropertyBoolean, "false", kPropTyped},
        {"exec_esc_exit", kPropertyBoolean, "true", kPropTyped},
        {"compiler_as", kPropertyText, "", kPropTyped},
        {"compiler_cs", kPropertyText, "", kPropTyped},
        {"compiler_options_as", kPropertyText, "", kPropTyped},
        {"compiler_options_cs", kPropertyText, "/target:winexe", kPropTyped},
        {"compiler_option_optimize", kPropertyBoolean, "false", kPropTyped},
        {"compiler_option_debug", kPropertyBoolean, "false", kPropTyped},
        {"component_folder", kPropertyText, "", kPropTyped},
        {"component_export", kPropertyText, "compress", kPropTyped},
        {"component_replace", kPropertyBoolean, "true", kPropTyped},
        {"ftp_server", kPropertyText, "", kPropTyped},
        {"ftp_directory", kPropertyText, "", kPropTyped},
        {"ftp_username", kPropertyText, "", kPropTyped},
        {"ftp_password", kPropertyText, "", kPropTyped},
        {"web_address", kPropertyText, "", kPropTyped},
        {"click_through", kPropertyBoolean, "false", kPropTyped},
        {"click_through_url", kPropertyText, "http://", kPropTyped},
        {"click_through_target", kPropertyText, "", kPropTyped},
    };
    return settings;
}

CProject::CProject(uint32_t flags) : CBitmap(flags) {
    // The runtime classes learn the stage size and frame rate from real projects once one exists, and
    // the script contexts where export notes go.
    static bool servicesInstalled = [] {
        // Must run before any code asks the services about a CProject. The static initialiser
        // limits it to the first construction, whichever derived class that is.
        InstallProjectServices();
        SetExportNoteSink(&AddExportNote);
        return true;
    }();
    (void)servicesInstalled;
    AddType(kTypeProject);
    AddClassName("Project");
    // With flags 0 the object has no settings yet and both remembered indexes stay -1, so
    // GetFrameRate has to search by name until CopyProjectTo sets them.
    if (flags == 0) return;
    DeclareSettings();
}

void CProject::DeclareSettings() {
    CreateDefaultScripts();
    SetBackgroundColorOn(true);
    SetPropertyUnit("stage", new CStage(1, true), kStageFlags, nullptr);
    // Makes room for the whole table at once, on top of the properties that exist already.
    ReserveProperties(PropertyCount() + static_cast<int32_t>(ProjectSettings().size()));
    for (const CProjectSetting& s : ProjectSettings()) {
        int32_t index = -1;
        switch (s.typeCode) {
            case kPropertyNumber: index = DeclareNumber(s.key, std::atof(s.defaultText), s.flags); break;
            // Only the exact text "true" gives true; any other spelling in the table would declare
            // the setting as false.
            case kPropertyBoolean: index = DeclareBoolean(s.key, std::strcmp(s.defaultText, "true") == 0, s.flags); break;
            default: index = DeclareText(s.key, s.defaultText != nullptr ? s.defaultText : RecentTarget(), s.flags); break;
        }
        // The whole key is compared, so "frame_rate_preview" and "frame_rate_export" do not
        // overwrite the remembered position of "frame_rate".
        if (std::strcmp(s.key, "frame_rate") == 0) frameRateIndex_ = index;
        if (std::strcmp(s.key, "script_mode") == 0) scriptModeIndex_ = index;
    }
}

CProject::~CProject() {
    // Done first, while the project's members are still intact for whatever looks it up by this
    // pointer.
    ForgetProjectExports(this);
    delete eventScripts;
    eventScripts = nullptr;
    if (runCopy != nullptr) {
        CProject* copy = runCopy;
        // The member is cleared before the reference is dropped, so code reached through the
        // release finds no run copy here instead of one that is going away.
        runCopy = nullptr;
        ReleaseReference(copy);
    }
}

const CUnitClass& CProject::Class() const { return kProjectClass; }

void CProject::CopyProjectTo(CProject* copy, uint32_t flags) {
    CopyPropertiesTo(copy, flags);
    CloneTransparency(copy, flags);
    CopyItemsTo(copy, flags);
    CopyOnClone(copy, flags);
    // Searched again rather than copied, because the positions in the copy need not match those
    // here. This has to follow CopyPropertiesTo, which fills in the properties being searched.
    // Run-time members such as runCopy, swfExport and exportNotes are not taken over by this
    // method.
    copy->frameRateIndex_ = copy->FindProperty("frame_rate");
    copy->scriptModeIndex_ = copy->FindProperty("script_mode");
}

CUnit* CProject::Clone(uint32_t flags) {
    CProject* copy = new CProject(flags);
    CopyProjectTo(copy, flags);
    return copy;
}

CProject* AsProject(CUnit* unit) {
    // IsObject has to be tested before the static_cast to CObject below. The type id also admits
    // derived documents, as the base constructor adds it to their type chain; the dynamic_cast
    // then gives null for an object that carries the id without being a CProject.
    if (unit == nullptr || !unit->IsObject() || !unit->IsA(kTypeProject)) return nullptr;
    return dynamic_cast<CProject*>(static_cast<CObject*>(unit));
}

double CProject::GetFrameRate() const {
    // An index that is unset or past the end leads to a search by name. One that is in range but
    // now names another property is not searched again: the check below returns 20.
    int32_t index = frameRateIndex_ >= 0 && frameRateIndex_ < PropertyCount() ? frameRateIndex_ : FindProperty("frame_rate");
    if (index < 0 || std::strcmp(PropertyName(index), "frame_rate") != 0) return 20.0;
    return PropertyValue(index)->AsNumber(nullptr);
}

std::string CProject::GetFtpPassword() const {
    const char* stored = GetTextProperty("ftp_password");
    if (stored == nullptr) return std::string();
    // Text that is not sealed, such as a password just typed in, is returned as it stands, so
    // callers need not know which form the document holds.
    if (!IsSealedSecret(stored)) return stored;
    std::string clear;
    if (!OpenSecret(stored, clear)) ReportError("The upload password cannot be opened with this user's key");
    return clear;
}

bool CProject::Save(CObjectFile& file) {
    int32_t index = FindProperty("ftp_password");
    if (index < 0) return CBitmap::Save(file);
    CUnit* stored = PropertyValue(index);
    const char* text = stored->AsText(nullptr);
    // A missing, empty or already sealed password needs no work, which also keeps a second save
    // from sealing the sealed text again.
    if (text == nullptr || text[0] == 0 || IsSealedSecret(text)) return CBitmap::Save(file);
    // A clear-text password (typed in, or read from an older file) is written sealed and kept sealed.
    std::string sealed;
    if (!SealSecret(text, sealed)) {
        std::string path = SecretKeyPath();
        ReportErrorWithText("The upload password could not be sealed with the key in ", path.c_str());
        // Returns before CBitmap::Save is reached, so a failed sealing stops the save instead of
        // writing the clear text.
        return false;
    }
    SetPropertyIndex(index, NewStringUnit(sealed.c_str()), kSetQuiet, nullptr);
    return CBitmap::Save(file);
}

// Naming CObject bypasses any loading of CBitmap's own, just as Open does in the class.
bool CProject::LoadFile(const char* fileName) { return CObject::LoadFile(fileName); }

void CProject::IdleTick() { RunningProjectTick(this); }

namespace {

CProject* ProjectOf(CObject* object) { return AsProject(object); }

}  // namespace

void AddExportNote(CProject* project, const char* note) {
    // Callers may pass the result of a failed AsProject lookup; the note is then dropped.
    if (project == nullptr || note == nullptr) return;
    // The export works on a copy; its notes belong to the document being exported.
    CProject* document = project->runSource != nullptr ? project->runSource : project;
    document->exportNotes.AddUnique(note);
}

void InstallProjectServices() {
    // Objects that are no project of this class keep the services installed before.
    static CProjectServices before;
    // Must happen before SetProjectServices below, and the function must run only once. A second
    // call would store these same callbacks as the earlier services, and an object that is no
    // project would then make them call themselves without end.
    before = ProjectServices();
    CProjectServices services{};
    services.boundsWidth = [](CObject* p) {
        CProject* project = ProjectOf(p);
        return project != nullptr ? project->GetBoundsWidth() : before.boundsWidth(p);
    };
    services.boundsHeight = [](CObject* p) {
        CProject* project = ProjectOf(p);
        return project != nullptr ? project->GetBoundsHeight() : before.boundsHeight(p);
    };
    services.getFrameRate = [](CObject* p) {
        CProject* project = ProjectOf(p);
        return project != nullptr ? project->GetFrameRate() : before.getFrameRate(p);
    };
    services.setFrameRate = [](CObject* p, double rate) {
        CProject* project = ProjectOf(p);
        if (project == nullptr) return before.setFrameRate(p, rate);
        // Written as a negated range so that NaN is refused too, as it fails both comparisons. The
        // limits themselves are accepted: 0.01 and 100 are set, while 0 or 120 leave the present
        // rate unchanged.
        if (!(rate >= 0.01 && rate <= 100)) return;
        project->SetPropertyUnit("frame_rate", NewNumberUnit(rate), 0, nullptr);
    };
    services.setCursorHidden = [](CObject* p, bool hidden) {
        CProject* project = ProjectOf(p);
        if (project == nullptr) return before.setCursorHidden(p, hidden);
        // Only records the wish on the project; the pointer itself is not touched here.
        project->cursorHidden = hidden;
    };
    SetProjectServices(services);
}
