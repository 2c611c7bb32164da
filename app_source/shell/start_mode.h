// What a run is, chosen from the program's own file name: the editor in one of its editions, or the
// player of the project stored in the program's own file.
#pragma once

#include <cstdint>
#include <string>

enum class StartMode : uint8_t { kEditor, kPlayer };

struct CStartChoice {
    StartMode mode = StartMode::kPlayer;
    // The edition ("common", "qel" or "Lotix") and whether it is set before the content archives open.
    std::string edition = "common";
    bool editionBeforeArchives = false;
    // The banner's three times in milliseconds.
    int32_t bannerTimes[3] = {0, 0, 0};
    bool loadAddons = false;
    // The introduction page and the workspace (with the command-line document and the backup).
    bool showIntro = false;
    bool reopenWorkspace = false;
};

// By the file name's extension (after its last ".", up to a "#") and base name (cut at its first
// "."), both lower-cased: "scr" plays the stored project once; "vorp", "vorp_debug", "qel",
// "qel_debug" and "lotix" are the editors; any other name plays.
CStartChoice ChooseStartMode(const char* programPath);

// The document named on the command line: the first argument, whole, made absolute against the
// working folder; empty when there is none.
std::string CommandLineDocument(int argc, char** argv);
