// Documents as files: loading and saving an object as its own document file, the automatic backup
// "backup.object" in the per-user data folder, and packing a project together with the files it
// refers to into one file (and unpacking them again beside it).
//
// Saving never loses the previous document: the new file is written beside it under a temporary
// name, flushed to the disk and then renamed over the old one.
#pragma once

class CObject;
class CObjectFile;

// Marks a document file as being loaded while it lives, so that a document whose objects load the
// same file again (its own load-file) is refused with "Cannot load '%s' inside itself" instead of
// recursing without end. Refused() tells whether the file was being loaded already (reported).
class CDocumentLoadGuard {
public:
    explicit CDocumentLoadGuard(const char* path);
    ~CDocumentLoadGuard();
    CDocumentLoadGuard(const CDocumentLoadGuard&) = delete;
    CDocumentLoadGuard& operator=(const CDocumentLoadGuard&) = delete;
    bool Refused() const { return refused_; }

private:
    bool refused_ = false;
};

// Full path of the backup file.
const char* BackupFilePath();

// Loads the backup, when there is one, into a new object and opens it in the editor; with announce
// it first writes "Restoring last automatic backup". The opened object, or null.
CObject* RestoreBackup(bool announce);
// At start-up: restores the backup when the previous run did not close cleanly (Options
// detect_crash) and auto_open_backup (default 1) is set; auto_open_backup stays 0 while the backup
// loads. Then marks this run as running.
CObject* RestoreBackupAfterCrash();
// Clears the crash mark when the program closes cleanly.
void MarkCleanShutdown();
// Deletes the backup file.
bool DeleteBackup();

// Writes the finished object file to its path through a temporary file in the same folder; false
// after a report of the file layer's kind ("Cannot create file: ", "Cannot write file: ").
bool WriteObjectFileSafely(CObjectFile& file, const char* path);

// Builds the object file of an object: file name, trailer, root class name and the object's
// record, finished. False when the object's save failed.
bool BuildObjectFile(CObjectFile& file, CObject* object, const char* path, bool packed);
