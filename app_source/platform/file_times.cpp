/*
 * Asks statx for birth and status-change time together and uses the second where the returned mask
 * lacks the first; if statx fails, stat supplies the status-change time.
 */
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

bool FileBirthTime(const char* path, int64_t* seconds) {
    if (path == nullptr) return false;
#if defined(STATX_BTIME)
    struct statx sx;
    if (statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_CTIME, &sx) == 0) {
        *seconds = (sx.stx_mask & STATX_BTIME) != 0 ? int64_t(sx.stx_btime.tv_sec) : int64_t(sx.stx_ctime.tv_sec);
        return true;
    }
#endif
    struct stat st;
    if (stat(path, &st) != 0) return false;
    *seconds = int64_t(st.st_ctime);
    return true;
}
