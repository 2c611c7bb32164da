/*
 * Turns the program's path into a CStartChoice and the first command-line argument into an
 * absolute path, with no state kept between calls.
 */
#include "shell/start_mode.h"

#include <filesystem>

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

}  // namespace

CStartChoice ChooseStartMode(const char* programPath) {
    std::string path = programPath != nullptr ? programPath : "";
    size_t slash = path.find_last_of('/');
    // The extension comes from the last "." and the base name ends at the first: "/opt/QEL.v2.exe"
    // gives "exe" and "qel", and "Vorp.scr#3" gives "scr" because the "#" and what follows are cut
    // off.
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t lastDot = file.rfind('.');
    std::string extension;
    if (lastDot != std::string::npos) {
        extension = file.substr(lastDot + 1);
        size_t hash = extension.find('#');
        if (hash != std::string::npos) extension.resize(hash);
    }
    std::string base = Lower(file.substr(0, file.find('.')));
    // The defaults of CStartChoice are the player's, so each editor branch sets just what differs
    // and an unknown or empty name needs no branch.
    CStartChoice choice;
    // A screensaver plays once whatever its name.
    if (Lower(extension) == "scr") return choice;
    if (base == "qel" || base == "qel_debug") {
        choice.mode = StartMode::kEditor;
        choice.edition = "qel";
        choice.bannerTimes[0] = 600, choice.bannerTimes[1] = 1000, choice.bannerTimes[2] = 1000;
        choice.showIntro = choice.reopenWorkspace = true;
    } else if (base == "vorp" || base == "vorp_debug") {
        choice.mode = StartMode::kEditor;
        choice.bannerTimes[1] = 2000;
        choice.loadAddons = choice.showIntro = choice.reopenWorkspace = true;
    } else if (base == "lotix") {
        choice.mode = StartMode::kEditor;
        choice.edition = "Lotix";
        choice.editionBeforeArchives = true;
        choice.bannerTimes[0] = 2500, choice.bannerTimes[1] = 1000;
    }
    return choice;
}

std::string CommandLineDocument(int argc, char** argv) {
    if (argc < 2 || argv[1] == nullptr || argv[1][0] == 0) return std::string();
    std::error_code error;
    std::filesystem::path whole = std::filesystem::absolute(argv[1], error);
    // The document need not exist: only the text of the path is resolved. When the working folder
    // can't be read, the argument goes back as it was typed.
    if (error) return argv[1];
    return whole.lexically_normal().string();
}
