/*
 * Finds the user's configuration and cache folders from the environment, falling back to the home
 * folder, and creates folder paths parent first.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string HomeFolder() {
    const char* home = getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = getpwuid(getuid())) {
        if (pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    }
    return "/tmp";
}

std::string XdgFolder(const char* variable, const char* fallback) {
    const char* value = getenv(variable);
    // A relative value is ignored: "cache" gives ~/.cache like an unset variable, while "/x/"
    // becomes /x/VORP.
    std::string base = value && value[0] == '/' ? std::string(value) : HomeFolder() + fallback;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + kProgramShortName;
}

}  // namespace

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string UserCacheFolder() { return XdgFolder("XDG_CACHE_HOME", "/.cache"); }

bool MakeFolders(const std::string& path) {
    struct stat st;
    if (path.empty()) return false;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    // EEXIST means another process made the path between the stat and here; the second stat still
    // checks that it is a folder.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}
