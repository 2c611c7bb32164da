// The program's document types on the desktop: a desktop entry that opens .movie and .bitmap files
// with the program, the two types in shared-mime-info form, and the entry as their default
// application, all under $XDG_DATA_HOME.
#include <string>

#include "core/registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "shell/registry_values.h"

namespace {

constexpr char kDesktopFile[] = "vorpmotion.desktop";
constexpr char kMovieType[] = "application/x-vorpmotion-movie";
constexpr char kBitmapType[] = "application/x-vorpmotion-bitmap";

std::string DataHome() { return AppDataFolder(); }

// The program path as one argument of an Exec key: always in double quotes, with '"', '`', '$' and '\'
// escaped inside them; then, as for every string of the file, '\' doubled again; '%' written "%%".
// False for a path with a control character, which the key cannot carry.
bool QuotedExecPath(const std::string& path, std::string* out) {
    std::string quoted = "\"";
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '%')
            escaped += "%%";
        else
            escaped += c;
    }
    *out = escaped;
    return true;
}

// Writes the file when its text differs; false after a reported failure.
bool WriteIfChanged(const std::string& path, const std::string& text, bool* changed) {
    std::string old;
    if (SysReadWholeFile(path.c_str(), old).error == 0 && old == text) return true;
    CSysFileResult r = SysWriteFileAtomically(path.c_str(), text.data(), text.size(), (path + ".XXXXXX").c_str(), true);
    if (r.error != 0) return ReportErrorWithText("Cannot write file: ", path.c_str());
    if (changed != nullptr) *changed = true;
    return true;
}

std::string MimeXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" + std::string(kMovieType) + "\">\n"
           "    <comment>Vorpmotion movie</comment>\n"
           "    <glob pattern=\"*.movie\"/>\n"
           "  </mime-type>\n"
           "  <mime-type type=\"" + std::string(kBitmapType) + "\">\n"
           "    <comment>Vorpmotion bitmap</comment>\n"
           "    <glob pattern=\"*.bitmap\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// The default-application list with our two types set to the entry; other lines are kept.
std::string MergedDefaults(const std::string& old) {
    const std::string ours[2] = {std::string(kMovieType) + "=" + kDesktopFile, std::string(kBitmapType) + "=" + kDesktopFile};
    std::string out;
    bool inDefaults = false, wrote = false;
    size_t at = 0;
    auto addOurs = [&] {
        if (!wrote) out += ours[0] + "\n" + ours[1] + "\n";
        wrote = true;
    };
    while (at < old.size()) {
        size_t end = old.find('\n', at);
        std::string line = old.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? old.size() : end + 1;
        if (!line.empty() && line[0] == '[') {
            if (inDefaults) addOurs();
            inDefaults = line == "[Default Applications]";
            out += line + "\n";
            if (inDefaults) addOurs();
            continue;
        }
        if (inDefaults && (line.rfind(std::string(kMovieType) + "=", 0) == 0 || line.rfind(std::string(kBitmapType) + "=", 0) == 0))
            continue;
        out += line + "\n";
    }
    if (!wrote) out += "[Default Applications]\n" + ours[0] + "\n" + ours[1] + "\n";
    return out;
}

}  // namespace

std::string AssociationDesktopFile() { return DataHome() + "/applications/" + kDesktopFile; }

bool AssociateFileTypes(const char* programPath) {
    if (GetRegistryNumber("Options", nullptr, "associate", 1) == 0) return true;
    std::string exec;
    if (programPath == nullptr || !QuotedExecPath(programPath, &exec))
        return ReportErrorWithText("Cannot associate the documents with the program: ", programPath ? programPath : "");
    const std::string applications = DataHome() + "/applications";
    const std::string packages = DataHome() + "/mime/packages";
    if (!SysMakeFolder(applications.c_str()) || !SysMakeFolder(packages.c_str()))
        return ReportErrorWithText("Cannot create folder: ", applications.c_str());
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Vorpmotion\n"
                              "Comment=Author animated, interactive movies\n"
                              "Exec=" + exec + " %f\n"
                              "MimeType=" + std::string(kMovieType) + ";" + kBitmapType + ";\n"
                              "Terminal=false\n"
                              "Categories=Graphics;\n";
    bool typesChanged = false;
    if (!WriteIfChanged(AssociationDesktopFile(), entry, nullptr)) return false;
    if (!WriteIfChanged(packages + "/vorpmotion.xml", MimeXml(), &typesChanged)) return false;
    std::string oldDefaults;
    SysReadWholeFile((applications + "/mimeapps.list").c_str(), oldDefaults);
    if (!WriteIfChanged(applications + "/mimeapps.list", MergedDefaults(oldDefaults), nullptr)) return false;
    // The desktop reads the types from its database: brought up to date where the tool is installed
    // (quietly otherwise; the entry and the defaults work without it).
    if (typesChanged) {
        int error = 0;
        int32_t pid = SpawnProcess("update-mime-database", {"update-mime-database", DataHome() + "/mime"}, -1, &error);
        if (pid > 0) ReapProcess(pid, 10000);
    }
    return true;
}
