// Shared set-up of the fuzz targets: the allocator, quiet error output, and one scratch file per
// process that each input is written to, so the readers go through the real file layer.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/pool_alloc.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/message_box.h"

namespace fuzz {

inline int QuietBox(const char*, const char*, unsigned, void*) { return 1; }

inline const std::string& ScratchPath() {
    static std::string path = [] {
        PoolInit();
        SetMessageBoxHook(&QuietBox, nullptr);
        SetErrorBoxSink(ShowMessageBox);
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vorp-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

// Writes the input to the scratch file (its name ending in the suffix) and returns its path.
inline const char* WriteInput(const uint8_t* data, size_t size, const char* suffix = "") {
    static std::string path;
    path = ScratchPath() + suffix;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
    ResetErrorCount(false);
    return path.c_str();
}

}  // namespace fuzz
