#include "object/document_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/archive.h"
#include "core/object_file.h"
#include "core/paths.h"
#include "core/registry.h"
#include "core/string_list.h"
#include "object/document_dialogs.h"
#include "object/object.h"
#include "object/object_names.h"
#include "object/object_paths.h"
#include "object/save_load.h"
#include "object/type_registry.h"
#include "object/undo.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "values/value_units.h"

namespace {

// A unique owner for archives opened only for the length of one operation.
char g_passingOwner;
// The address of a static byte serves as a key that no real object can have. There is no CObject
// behind it, so it must not be read through.
CObject* PassingOwner() { return reinterpret_cast<CObject*>(&g_passingOwner); }

void ReportFileFailure(const char* action, const char* path, int error) {
    CString text(action);
    text += EscapePageText(path);
    text += " ... ";
    text += std::strerror(error);
    ReportError(text.data);
}

// Unregisters and closes an archive a read registered.
void DropArchive(CArchiveFile* archive) {
    if (archive == nullptr) return;
    // Archives are closed by owner, so this one is first given an owner of its own; closing then
    // leaves the archives of real objects alone.
    SetArchiveOwner(archive, PassingOwner());
    CloseArchiveOfOwner(PassingOwner());
}

// Entry names that are plain file names: no folder part, no climbing, nothing absolute.
bool IsPlainEntryName(const char* name) {
    if (name == nullptr || *name == 0) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    // The backslash and colon are refused on every platform: "img.png" passes, while "a/b", "a\b"
    // and "C:x" do not.
    return std::strpbrk(name, "/\\:") == nullptr;
}

// The crash mark tells the next start that this run did not end cleanly, so that it restores the
// automatic backup. Without a backup there is nothing to restore: the mark is set once one exists
// (at start, or when this run writes one), and a run that never has one writes no settings for it.
void SetCrashMark() { SetRegistryNumber("Options", nullptr, "detect_crash", 1); }

// The document files being loaded, the innermost last.
CStringList& LoadsInProgress() {
    static CStringList loads;
    return loads;
}

}  // namespace

// Refuses a document that is already being loaded further out, as when A holds B and B holds A;
// without this the loads would nest without end. The caller must check Refused() and keep the
// guard for the whole load.
CDocumentLoadGuard::CDocumentLoadGuard(const char* path) {
    CStringList& loads = LoadsInProgress();
    if (loads.Find(path) >= 0) {
        refused_ = true;
        snprintf(MessageBuffer(), kMessageBufferSize, "Cannot load '%s' inside itself", EscapePageText(path));
        ReportError(MessageBuffer());
        return;
    }
    loads.Add(path);
}

CDocumentLoadGuard::~CDocumentLoadGuard() {
    // Guards end in the reverse order of their making, so the last entry is this one's. A refused
    // guard added nothing, and removing here would take out the entry of an outer load.
    if (!refused_) LoadsInProgress().RemoveLast();
}

// The text lives in one static path that each call rebuilds, so callers that go on to other work
// copy it first.
const char* BackupFilePath() {
    static CFilePath path;
    path = UserDataFolder();
    path.AppendComponent("backup.object");
    return path.data;
}

bool WriteObjectFileSafely(CObjectFile& file, const char* path) {
    if (file.failed) return false;
    // Writes no more than the memory really holds: a size of 500 with 300 bytes in memory writes
    // 300, and a negative count writes none.
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    if (n < 0) n = 0;
    CFilePath target(path);
    CString folder;
    target.GetFolder(folder);
    // The temporary file sits in the target's own folder, since a rename cannot cross file
    // systems. For "a.object" without a folder the pattern is "./.a.object.XXXXXX".
    std::string temp = std::string(folder.length > 0 ? folder.data : ".") + "/." + FileNameOf(path) + ".XXXXXX";
    CSysFileResult written =
        SysWriteFileAtomically(path, file.file.memory.data, static_cast<size_t>(n), temp.c_str(), true);
    if (written.error != 0) {
        ReportFileFailure(written.firstStep ? "Cannot create file: " : "Cannot write file: ", path, written.error);
        return false;
    }
    return true;
}

// The class name goes in ahead of the object's data because LoadFile and RestoreBackup read one
// string before LoadRoot. Changing this order means changing both readers.
bool BuildObjectFile(CObjectFile& file, CObject* object, const char* path, bool packed) {
    file.SetFileName(path);
    file.packed = packed;
    file.InitTrailer();
    file.WriteString(object->GetClassName());
    if (!object->Save(file)) return false;
    return file.Finish();
}

bool CObject::LoadFile(const char* fileName) {
    ReadWindowPositionsOption();
    CString path(fileName != nullptr ? fileName : "");
    CObjectFile file;
    if (!file.Open(path.data)) return false;
    // Lives until the function returns, so it also covers documents loaded from within LoadRoot.
    CDocumentLoadGuard guard(file.file.path.data);
    if (guard.Refused()) return false;
    CArchiveFile* archive = file.ReadBody();
    bool ok = !file.failed;
    // Settled before the failure check, so that an archive handed back by a failed read still gets
    // an owner or is closed. A filled one replaces the archive this object had.
    if (archive != nullptr) {
        if (archive->Count() > 0) {
            CloseArchiveOfOwner(this);
            SetArchiveOwner(archive, this);
            packed = 1;
        } else {
            DropArchive(archive);
        }
    }
    if (ok) {
        // Skips the class name: the object exists already, but the root data starts after it.
        file.ReadString();
        ok = LoadRoot(file);
    }
    // The name is set even when the body or root failed to load; the earlier returns leave it
    // unchanged.
    SetFileName(path.data, 0);
    return ok;
}

bool CObject::SaveFile() {
    if (IsRunMode()) return ReportError("Cannot save while playing");
    TrimUndoHistory(16);
    ReadWindowPositionsOption();
    Deactivate();
    CString current(GetFileName());
    SetFileName(current.data, 0);
    // Read again after SetFileName, so the path written is the one now stored in the side data.
    CString path(Side().fileName);
    CObjectFile file;
    if (!BuildObjectFile(file, this, path.data, false)) return false;
    if (!WriteObjectFileSafely(file, path.data)) return false;
    // Cleared after the write succeeded, so a failed save leaves the document marked as modified.
    // The outcome of the backup does not change the result.
    modified = 0;
    if (IsProject()) SaveBackup();
    return true;
}

bool CObject::SaveBackup() {
    Deactivate();
    CObjectFile file;
    const char* path = BackupFilePath();
    // A copy, because any call to BackupFilePath during the build would rewrite the static text.
    CString target(path);
    if (!BuildObjectFile(file, this, target.data, false)) return false;
    // The mark waits for a backup that reached the disk; otherwise the next start would look for
    // one to restore in vain.
    if (WriteObjectFileSafely(file, target.data)) SetCrashMark();
    return true;
}

bool CObject::Pack() {
    CFilePath start(GetFileName());
    // A document not yet on disk offers its object name as the starting name.
    if (!FileExists(start.data)) start = GetName();
    CString kind(GetClassName());
    CString type(GetFileType());
    const char* chosen = SaveFileDialog("Pack", start.data, kind.data, type.data);
    if (chosen == nullptr) return false;
    // Copied because the dialog's buffer is overwritten the next time a save dialog runs. The
    // document's own file name and modified state stay unchanged by packing.
    CString path(chosen);
    Deactivate();
    CObjectFile file;
    if (!BuildObjectFile(file, this, path.data, true)) return false;
    if (!WriteObjectFileSafely(file, path.data)) return false;
    OutputMessage("Project has been packed");
    return true;
}

bool CObject::Unpack() {
    CString path(GetFileName());
    CObjectFile file;
    if (!file.Open(path.data)) return false;
    CArchiveFile* archive = file.ReadBody();
    if (archive != nullptr) {
        CString folder;
        file.filePath.GetFolder(folder);
        for (int32_t i = 0; i < archive->Count(); ++i) {
            const char* entry = archive->entryNames.GetAt(i);
            if (!IsPlainEntryName(entry)) {
                ReportErrorWithText("Bad file name in archive: ", EscapePageText(entry));
                // One bad name does not stop the rest from being unpacked.
                continue;
            }
            CFile out(2);
            if (!archive->ExtractToMemory(out, i)) continue;
            CFilePath target(folder);
            target.AppendComponent(entry);
            out.SaveMemoryAs(target.data);
        }
        DropArchive(archive);
    }
    OutputMessage("Project has been unpacked");
    return true;
}

// Gives the restored and opened object, or null. Until the object owns the archive, each failing
// return must drop it; after that it is closed through the object.
CObject* RestoreBackup(bool announce) {
    CString path(BackupFilePath());
    if (!FileExists(path.data)) return nullptr;
    CObjectFile file;
    if (!file.Open(path.data)) return nullptr;
    if (announce) OutputMessage("Restoring last automatic backup");
    CArchiveFile* archive = file.ReadBody();
    if (file.failed) {
        DropArchive(archive);
        return nullptr;
    }
    const char* className = file.ReadString();
    CUnit* unit = className != nullptr ? CreateObjectByName(className, nullptr) : nullptr;
    if (unit == nullptr) {
        DropArchive(archive);
        return nullptr;
    }
    if (!unit->IsObject()) {
        // The class name may create a unit that is not an object, which cannot be cast or loaded.
        RecycleUnit(unit);
        DropArchive(archive);
        return nullptr;
    }
    CObject* object = static_cast<CObject*>(unit);
    if (archive != nullptr) {
        if (archive->Count() > 0)
            SetArchiveOwner(archive, object);
        else
            DropArchive(archive);
    }
    // Open runs after a successful LoadRoot. On failure the archive is closed first, while the
    // object that owns it still exists.
    if (!object->LoadRoot(file) || !object->Open()) {
        CloseArchiveOfOwner(object);
        DestroyUnit(object);
        return nullptr;
    }
    return object;
}

CObject* RestoreBackupAfterCrash() {
    // Must be read before SetCrashMark below sets it for this run, or every start with a backup
    // would look like one after a crash. A missing setting counts as no crash, and a missing
    // auto_open_backup as on.
    bool crashed = GetRegistryNumber("Options", nullptr, "detect_crash", 0) != 0;
    bool automatic = GetRegistryNumber("Options", nullptr, "auto_open_backup", 1) != 0;
    const bool backup = FileExists(BackupFilePath());
    CObject* restored = nullptr;
    if (crashed && automatic && backup) {
        // A restore that brings the program down is not tried again at the next start.
        SetRegistryNumber("Options", nullptr, "auto_open_backup", 0);
        restored = RestoreBackup(true);
        SetRegistryNumber("Options", nullptr, "auto_open_backup", 1);
    }
    if (backup) SetCrashMark();
    return restored;
}

void MarkCleanShutdown() {
    // Written just when the mark is set, so a run without backups leaves the settings untouched.
    if (GetRegistryNumber("Options", nullptr, "detect_crash", 0) != 0)
        SetRegistryNumber("Options", nullptr, "detect_crash", 0);
}

// False also when there was no backup to delete. The crash mark is not changed.
bool DeleteBackup() { return std::remove(BackupFilePath()) == 0; }
