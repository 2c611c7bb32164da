/*
 * Moves a file or folder into the user's trash folder in two steps that must keep their order: an
 * info record is created first, which reserves the name, and then the item is renamed or copied
 * under that name. A failed write, rename or copy takes the record away again, so no record is
 * left without its item.
 */
#include "platform/trash.h"

#include "platform/text_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string DataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset.
    if (data != nullptr && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share";
}

std::string DeletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Claims an unused name in the trash by creating its info record exclusively.
bool ClaimName(const std::string& trash, const std::string& name, std::string& claimed, int& fd) {
    // The number goes before the last extension: a second "a.txt" becomes "a.2.txt". A leading dot
    // starts no extension, so ".profile" becomes ".profile.2".
    std::string stem = name;
    std::string ext;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = n == 1 ? name : stem + "." + std::to_string(n) + ext;
        std::string info = trash + "/info/" + candidate + ".trashinfo";
        std::error_code ec;
        if (fs::exists(fs::symlink_status(trash + "/files/" + candidate, ec))) continue;
        // O_EXCL makes check and creation one step: when two programs want the same name, one gets
        // EEXIST and tries the next number.
        fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            claimed = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

std::string TrashFolder() { return DataHome() + "/Trash"; }

bool MoveToTrash(const char* path) {
    if (path == nullptr || *path == 0) return false;
    std::error_code ec;
    fs::path source = fs::absolute(path, ec);
    // symlink_status looks at the link itself, so a link whose target is gone can still be
    // trashed.
    if (ec || !fs::exists(fs::symlink_status(source, ec))) return false;
    source = source.lexically_normal();
    std::string name = source.filename().string();
    if (name.empty()) return false;
    std::string trash = TrashFolder();
    fs::create_directories(trash + "/files", ec);
    fs::create_directories(trash + "/info", ec);
    fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace, ec);

    std::string claimed;
    int fd = -1;
    if (!ClaimName(trash, name, claimed, fd)) return false;
    std::string info = "[Trash Info]\nPath=" + PercentEncode(source.string(), "-._~/") + "\nDeletionDate=" + DeletionDate() + "\n";
    bool written = write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
    close(fd);
    std::string infoPath = trash + "/info/" + claimed + ".trashinfo";
    std::string target = trash + "/files/" + claimed;
    if (written) {
        // A rename keeps the item whole and needs no copying, but works only within one file
        // system.
        fs::rename(source, target, ec);
        if (ec == std::errc::cross_device_link) {
            // Another file system: copy, and remove the original only once the copy is complete.
            ec.clear();
            fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            if (ec) {
                std::error_code ignored;
                fs::remove_all(target, ignored);
            } else {
                fs::remove_all(source, ec);
                if (ec) return false;  // the complete copy stays in the trash with its record
            }
        }
    }
    if (!written || ec) {
        std::error_code ignored;
        fs::remove(infoPath, ignored);
        return false;
    }
    return true;
}
