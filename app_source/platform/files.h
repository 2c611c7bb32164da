// Files and folders on the host system: raw file access for CFile, the program's folders, and
// folder listings. Read-only content lives beside the executable (or in ../share/vorp when
// installed); writable files under $XDG_DATA_HOME/VORP; documents under the documents folder
// plus "VORP". Every text returned here lives for the whole run unless noted.
#pragma once

#include <cstdint>
#include <string>

// ---- program folders ----
const char* ProgramFileName();
const char* ProgramFolder();
const char* ProgramSubFolder(const char* name);  // shared buffer, valid until the next call
const char* TemporaryFolder();
const char* TemplatesFolder();
const char* ExtrasFolder();
const char* ImagesFolder();
const char* CommonFaceFolder();
const char* CurrentFaceFolder();
const char* AppDataFolder();
const char* DocumentsFolder();
const char* UserDataFolder();
// Starts the log file of this run: deletes "vorp.log" in UserDataFolder, left by the last run. The
// program registers it as the error output's log sink.
void StartLogFile();
const char* UserDocumentsFolder();
void SetBaseFolder(const char* path);
const char* BaseFolderOverride();
bool FileExists(const char* path);

// The folder that holds the program's read-only content. Found from the executable's own path;
// tests and relocated installations set it explicitly.
void SetProgramFolder(const char* path);
// The content folder for an executable in the given folder: that folder when it holds content
// (faces, vorp.faces or addons) or when there is no ../share/vorp beside it, else ../share/vorp.
std::string ContentFolderFor(const char* executableFolder);

// The current edition: "common" until the shell chooses one from the program's file name.
const char* GetEditionName();
void SetEditionName(const char* name);

// ---- raw file access (POSIX descriptors; -1 when closed) ----
// How a whole-file operation went: error 0, or the system's error number and whether the failure
// came from its first step (opening the file, creating the temporary) rather than reading or writing.
struct CSysFileResult {
    int error = 0;
    bool firstStep = false;
};
// Each failing call keeps the system's error text for SysErrorText.
int SysOpenRead(const char* path);  // regular files only (no folder, device or FIFO)
int SysOpenReadWrite(const char* path);  // creates the file when missing
int SysCreate(const char* path);         // creates or truncates
// Creates or truncates a file, never through a symbolic link at the path (the name of a file from an
// archive is outside text: a link placed there must not send the bytes elsewhere).
int SysCreateNoFollow(const char* path);
int SysOpenFolder(const char* path);
bool SysClose(int fd);  // false when the system reports a failure (a deferred write error)
int SysDuplicate(int fd);  // a second descriptor of the same open file, -1 on failure
// Reads or writes at an absolute offset, never moving a shared file pointer; the byte count
// transferred, -1 on failure.
int64_t SysReadAt(int fd, void* buffer, int64_t n, int64_t offset);
int64_t SysWriteAt(int fd, const void* buffer, int64_t n, int64_t offset);
bool SysSetPointer(int fd, int64_t offset);
int64_t SysFileSize(int fd);  // -1 on failure
const char* SysErrorText();   // strerror of the last failure here
void SysSetError(int code);

// Replaces the file at path with the bytes so that a crash leaves either the old file or the new one:
// they are written to a new temporary file in the same folder (tempPattern: its path, ending in
// "XXXXXX"; made exclusively, so never through an existing name or link), flushed to the disk and
// renamed over the file; then the folder is flushed. With shared the file keeps the permissions of
// the file it replaces (the usual ones, 0666 less the umask, for a new file); without, it is private
// to the user (0600). On failure the temporary is removed and the old file is left as it was
// (firstStep: creating the temporary failed).
CSysFileResult SysWriteFileAtomically(const char* path, const void* data, size_t size, const char* tempPattern,
                                          bool shared);
// A write killed between creating its temporary file and the rename leaves the temporary behind.
// Removes the regular files named like tempPattern (its "XXXXXX" any six characters) in its folder
// that were last changed more than maxAgeSeconds ago; younger ones may belong to a write under way.
// SysWriteFileAtomically does this before each write, with kStaleTemporarySeconds.
constexpr int64_t kStaleTemporarySeconds = 600;
void SysRemoveStaleTemporaries(const char* tempPattern, int64_t maxAgeSeconds);

// Reads the whole file (a folder fails when it is read, not when it is opened).
CSysFileResult SysReadWholeFile(const char* path, std::string& out);
// Reads what is there, up to n bytes, from the descriptor's position (a pipe's next chunk); the count
// read, 0 at the end, -1 on failure.
int64_t SysRead(int fd, void* buffer, int64_t n);
// Removes the file; false when it could not be removed (missing included).
bool SysRemoveFile(const char* path);

bool SysPathExists(const char* path);
bool SysIsFolder(const char* path);
bool SysMakeFolder(const char* path);  // with its parents; true when it exists afterwards
// A path that does not exist, resolved component by component ignoring ASCII case; false when
// no such file exists. out receives the real path.
bool SysResolveNoCase(const char* path, std::string& out);

// ---- folder listing ----
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;

// One found file, in place of the system find record.
struct CFindRecord {
    uint32_t attributes;
    uint32_t sizeHigh;
    uint32_t sizeLow;
    int64_t writeTime;  // seconds since 1970
    char name[260];
};

// Calls found(record, context) for every entry of the pattern's folder whose name matches the
// pattern's last component (wildcards * and ?, ignoring case), in name order; "." and ".." are
// left out. Returns the number of entries delivered.
int SysFindFiles(const char* pattern, void (*found)(const CFindRecord&, void*), void* context);
