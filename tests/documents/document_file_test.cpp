/*
 * Exercises saving, backup, crash recovery, packing, unpacking, export and closing of documents
 * against real files in per-test folders. The fixture installs a window host that records opened
 * objects instead of showing them, and file dialogs take their answers from a queue, so an answer
 * has to be pushed before the call that asks for it. Reports and messages are read back through an
 * error sink or a captured results window. Objects a test creates are destroyed by that test,
 * while objects opened through the host are destroyed in TearDown. Tests that need a crash or lost
 * privileges fork a child and judge it by its exit status or by the bytes it left on disk.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/archive.h"
#include "core/object_file.h"
#include "core/registry.h"
#include "documents_support.h"
#include "object/document_file.h"
#include "object/object_names.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/file_dialog.h"
#include "platform/settings.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Opens every object as if the editor showed it, and records what was opened.
struct RecordingHost : DocumentWindowHost {
    // TearDown destroys everything listed here, so a test must not also destroy an object that
    // reached the host.
    std::vector<CObject*> opened;
    bool RaiseFloatingWindow(CObject*) override { return false; }
    void CloseWindowsInside(CObject*, CObject*) override {}
    bool OpenDialogWindow(CObject* object, const char*, bool, const char*, const char*) override {
        opened.push_back(object);
        return true;
    }
    // Agrees to whatever is asked: result carries the user's answer, the return value says the
    // page was shown. A test that needs a refusal overrides this.
    bool ShowModalPage(CObject*, const char*, bool& result) override {
        result = true;
        return true;
    }
    void SetWindowTitle(CObject*, const char*) override {}
    void DestroyOwnWindow(CObject*) override {}
};

// Takes the messages meant for the results window.
struct MessageCapture : ErrorOutputHost {
    std::vector<std::string> lines;
    // Initialised before the constructor body installs this object, so it holds the previous host,
    // which the destructor puts back. Captures therefore have to end in the reverse order of their
    // creation.
    ErrorOutputHost* saved = GetErrorOutputHost();
    MessageCapture() { SetErrorOutputHost(this); }
    ~MessageCapture() override { SetErrorOutputHost(saved); }
    // The pointer is only a non-null token. The methods here ignore it and it must not be
    // dereferenced as a window.
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char* text) override { lines.emplace_back(text); }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
    // Looks for a part of a line, so markup or a system error text around the wanted words does
    // not matter.
    bool Has(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

struct DocumentFileTest : ::testing::Test {
    RecordingHost host;
    // Clears what an earlier test may have left: unused dialog answers would be taken by the wrong
    // dialog, and an old backup would upset the checks for its presence or absence.
    void SetUp() override {
        EnsureDocumentsSetup();
        SetDocumentWindowHost(&host);
        ClearFileDialogAnswers();
        DeleteBackup();
    }
    void TearDown() override {
        // The host is a member of the fixture and dies with it, so the global pointer is dropped
        // first. The recorded objects are then destroyed with no host installed.
        SetDocumentWindowHost(nullptr);
        for (CObject* o : host.opened) DestroyUnit(o);
    }
};

// Builds the answer of a user who picks one path; the result still has to be pushed before the
// dialog opens.
FileDialogScript Choose(const std::string& path) {
    FileDialogScript step;
    step.names.push_back(path);
    return step;
}

}  // namespace

TEST_F(DocumentFileTest, SavingAProjectWritesItsFileAndTheBackup) {
    std::string dir = FreshFolder("save");
    CArray* project = BuildSampleProject();
    // Given without an extension: the document adds the one of its class, so Sample becomes
    // Sample.project.
    project->SetFileName((dir + "/Sample").c_str(), 0);
    EXPECT_STREQ(project->GetFileName(), (dir + "/Sample.project").c_str());
    // Set by hand so that the zero expected after the save proves that saving cleared it.
    project->modified = 1;
    ASSERT_TRUE(project->SaveFile());
    EXPECT_EQ(project->modified, 0);
    EXPECT_TRUE(fs::exists(dir + "/Sample.project"));
    EXPECT_TRUE(fs::exists(BackupFilePath()));
    // No temporary file is left beside the document.
    int files = 0;
    // Counts regular files only; a temporary file left behind would make the count 2.
    for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
    DestroyUnit(project);

    // Another document class writes only its own file.
    DeleteBackup();
    // The backup written by the project's save was deleted just before, so one found after this
    // save could only come from this object.
    CObject* plain = NewObjectOf("Object");
    plain->SetFileName((dir + "/Notes").c_str(), 0);
    ASSERT_TRUE(plain->SaveFile());
    EXPECT_TRUE(fs::exists(dir + "/Notes.object"));
    EXPECT_FALSE(fs::exists(BackupFilePath()));
    DestroyUnit(plain);
}

TEST_F(DocumentFileTest, AFailedSaveReportsAndKeepsTheOldFile) {
    // A folder the saving process may read but not write: as the superuser, the save runs in a
    // child process that has given up its privileges.
    bool asRoot = geteuid() == 0;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    std::string dir = asRoot ? std::string("/tmp/vorp-readonly-") + std::to_string(getpid()) : FreshFolder("readonly");
    fs::remove_all(dir);
    fs::create_directories(dir);
    CArray* project = BuildSampleProject();
    project->SetFileName((dir + "/Kept.project").c_str(), 0);
    ASSERT_TRUE(project->SaveFile());
    std::string before = ReadBytes(dir + "/Kept.project");
    // Without write permission on the folder no file can be created or renamed in it, whatever the
    // permissions of the document itself.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    // The owner may still write the document, so when the test runs as the owner the refusal has
    // to come from the folder.
    fs::permissions(dir + "/Kept.project", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
                    fs::perm_options::replace);
    // Changes the content, so that a save that got through would leave bytes different from those
    // read before.
    SetNumber(project, "changed", 1);
    project->modified = 1;
    // Returns a code instead of using EXPECT, because a failure recorded in a forked child never
    // reaches the parent's test results. The exit status carries the code across.
    auto attempt = [&]() -> int {
        ErrorSink sink;
        if (project->SaveFile()) return 1;
        if (sink.Last().rfind("Cannot create file: " + dir + "/Kept.project ... ", 0) != 0) return 2;
        if (project->modified != 1) return 3;
        return 0;
    };
    if (asRoot) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed first: once the user id is given up, the process may no longer
            // change its group. Status 9 tells a failure here from the codes of attempt.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
            // Uses _exit so that the child runs none of the exit handlers and static destructors
            // it inherited from the test program.
            _exit(attempt());
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1 saved, 2 wrong message, 3 modified mark cleared";
    } else {
        EXPECT_EQ(attempt(), 0) << "1 saved, 2 wrong message, 3 modified mark cleared";
    }
    // Write permission comes back before the clean-up, since removing a folder's entries needs it.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(ReadBytes(dir + "/Kept.project"), before);
    if (asRoot) fs::remove_all(dir);
    DestroyUnit(project);

    // A running object is not saved.
    ErrorSink sink;
    CObject* running = NewObjectOf("Object");
    // A non-zero run mode alone makes the save refuse; the object has not even been given a file
    // name.
    running->runMode = 1;
    EXPECT_FALSE(running->SaveFile());
    EXPECT_EQ(sink.Last(), "Cannot save while playing");
    DestroyUnit(running);
}

TEST_F(DocumentFileTest, KillingASaveNeverLeavesATornDocument) {
    std::string dir = FreshFolder("kill");
    std::string path = dir + "/Big.project";
    CArray* old = BuildSampleProject();
    old->SetFileName(path.c_str(), 0);
    ASSERT_TRUE(old->SaveFile());
    std::string before = ReadBytes(path);
    DestroyUnit(old);
    CArray* big = BuildSyntheticTree(8000);
    big->SetFileName(path.c_str(), 0);
    // The exact bytes of a complete save to this path. The comparison below relies on the same
    // tree and path giving the same bytes each time.
    std::string after = SaveToBytes(big, path.c_str());
    // The kills are spread over the length of one save (the sixth lands just after it), so that they
    // land while the file is being built, written and renamed; the test's time stays a few saves long
    // on a slow machine.
    auto started = std::chrono::steady_clock::now();
    // One undisturbed save, made only to measure its length; the old content is then put back so
    // that the first kill starts from it.
    ASSERT_TRUE(big->SaveFile());
    auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    WriteBytes(path, before);
    for (int attempt = 0; attempt < 6; ++attempt) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Never returns, so the child can end only by the signal. Once one save is complete,
            // the next ones replace the new content with itself.
            for (;;) big->SaveFile();
        }
        // With a save of 6000 microseconds the kills come after 1500, 2500 and so on up to 6500;
        // the extra 500 leaves the child time to start.
        usleep(static_cast<useconds_t>(saveTime.count() * (attempt + 1) / 6 + 500));
        // SIGKILL cannot be caught, so the child gets no chance to tidy up, and what is on disk is
        // what a sudden death leaves.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::string now = ReadBytes(path);
        // Either whole version is right, as the kill may fall before or after the replacement.
        // Comparing inside EXPECT_TRUE keeps a failure from printing both documents; the size is
        // enough to tell them apart.
        EXPECT_TRUE(now == before || now == after) << "attempt " << attempt << " size " << now.size();
    }
    DestroyUnit(big);
}

TEST_F(DocumentFileTest, BackupRestoredAfterACrash) {
    ErrorSink sink;
    MessageCapture messages;
    // No backup: nothing happens, nothing is written.
    SetRegistryNumber("Options", nullptr, "detect_crash", 1);
    EXPECT_EQ(RestoreBackupAfterCrash(), nullptr);
    EXPECT_TRUE(messages.lines.empty());

    CArray* project = BuildSampleProject();
    ASSERT_TRUE(project->SaveBackup());
    DestroyUnit(project);
    // The previous run closed cleanly: nothing is restored.
    MarkCleanShutdown();
    // The backup exists this time, so the null result comes from the clean shutdown mark and not
    // from a missing file.
    EXPECT_EQ(RestoreBackupAfterCrash(), nullptr);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(messages.lines.empty());
    // This run did not close: the next start restores it, with auto_open_backup cleared while the
    // backup loads, so that a restore that crashes is not tried again.
    struct WatchingHost : RecordingHost {
        // Stays at -1 if no window is opened, which keeps that case apart from the 0 expected
        // below.
        int automaticWhileOpening = -1;
        bool OpenDialogWindow(CObject* object, const char* page, bool modal, const char* a, const char* b) override {
            // The default of 1 means that a missing entry does not pass for a cleared one.
            automaticWhileOpening = GetRegistryNumber("Options", nullptr, "auto_open_backup", 1);
            return RecordingHost::OpenDialogWindow(object, page, modal, a, b);
        }
    } watching;
    SetDocumentWindowHost(&watching);
    // Nothing has marked a clean shutdown since the previous call, so this call plays the next
    // start after a run that died.
    CObject* restored = RestoreBackupAfterCrash();
    // Put back before the first ASSERT that could leave the test, as the watching host is a local
    // that would go out of scope while still installed.
    SetDocumentWindowHost(&host);
    EXPECT_EQ(watching.automaticWhileOpening, 0);
    EXPECT_EQ(GetRegistryNumber("Options", nullptr, "auto_open_backup", 1), 1);
    // Hands the restored object to the fixture's host, so that TearDown destroys it.
    host.opened = watching.opened;
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(messages.Has("Restoring last automatic backup"));
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], restored);
    EXPECT_STREQ(restored->GetClassName(), "Project");
    EXPECT_STREQ(restored->GetName(), "Sample");
    // Without auto_open_backup nothing is restored.
    SetRegistryNumber("Options", nullptr, "auto_open_backup", 0);
    // The run is still not marked as closed, so only the cleared option can account for the null
    // result.
    EXPECT_EQ(RestoreBackupAfterCrash(), nullptr);
    SetRegistryNumber("Options", nullptr, "auto_open_backup", 1);
    MarkCleanShutdown();
    EXPECT_TRUE(DeleteBackup());
    EXPECT_FALSE(fs::exists(BackupFilePath()));
}

TEST_F(DocumentFileTest, PackedProjectFindsItsFilesByPlainName) {
    std::string source = FreshFolder("pack_src");
    std::string media = source + "/media";
    fs::create_directories(media);
    WriteBytes(media + "/cat.png", "not really a picture");
    CArray* project = BuildSampleProject();
    CObject* picture = NewObjectOf("Object");
    picture->SetLoadFileName((media + "/cat.png").c_str(), 0);
    // The saved flag makes the picture part of the written document, so its load file name comes
    // back with the loaded project.
    SetObject(project, "picture", picture, kPropSaved | kPropBackLink);
    project->SetFileName((source + "/Trip.project").c_str(), 0);

    std::string packedPath = source + "/Trip packed.project";
    PushFileDialogAnswer(Choose(packedPath));
    ErrorSink sink;
    {
        MessageCapture messages;
        ASSERT_TRUE(project->Pack());
        EXPECT_TRUE(messages.Has("Project has been packed"));
    }
    EXPECT_EQ(LastFileDialogRequest().title, "Pack Project As");
    DestroyUnit(project);

    // Copied elsewhere, without the media folder.
    std::string target = FreshFolder("pack_dst");
    // The copy also gets another name, so the embedded files cannot depend on what the packed
    // document was called.
    fs::copy_file(packedPath, target + "/Trip.project");
    // With the media folder gone, the picture's content can come only from the archive inside the
    // copied document.
    fs::remove_all(source);
    CArray* loaded = NewArrayOf("Project");
    ASSERT_TRUE(loaded->LoadFile((target + "/Trip.project").c_str()));
    EXPECT_EQ(loaded->packed, 1);
    int32_t i = loaded->FindProperty("picture");
    ASSERT_GE(i, 0);
    CObject* shown = static_cast<CObject*>(loaded->PropertyValue(i));
    // Packing stored the name without its folder; that plain name is the key under which the
    // archive is searched.
    EXPECT_STREQ(shown->Side().loadFileName.data, "cat.png");
    CFile file(0);
    // Opens the packed entry through the ordinary file class by its plain name. The 20 bytes are
    // the length of the text written as the picture.
    ASSERT_TRUE(file.OpenRead("cat.png"));
    EXPECT_EQ(file.size, 20);
    file.Close();

    // Unpacking puts the file beside the document, and the archive of the loaded project stays.
    int32_t archives = RegisteredArchiveCount();
    // Unpack needs the archive that loading has already registered, so the count must be the same
    // afterwards: one more would be a leak, one less would cut the loaded project off from its
    // files.
    ASSERT_TRUE(loaded->Unpack());
    EXPECT_EQ(ReadBytes(target + "/cat.png"), "not really a picture");
    EXPECT_EQ(RegisteredArchiveCount(), archives);
    DestroyUnit(loaded);
    CloseArchiveOfOwner(loaded);
}

TEST_F(DocumentFileTest, UnpackingAPlainProjectExtractsNothing) {
    std::string dir = FreshFolder("unpack_plain");
    CArray* project = BuildSampleProject();
    project->SetFileName((dir + "/Plain.project").c_str(), 0);
    ASSERT_TRUE(project->SaveFile());
    ErrorSink sink;
    MessageCapture messages;
    // Having nothing to extract counts as success, and the message is still given; the file count
    // below shows that only the document is there.
    EXPECT_TRUE(project->Unpack());
    EXPECT_TRUE(messages.Has("Project has been unpacked"));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
    // A cancelled pack dialog writes nothing.
    FileDialogScript cancel;
    cancel.cancel = true;
    PushFileDialogAnswer(cancel);
    EXPECT_FALSE(project->Pack());
    DestroyUnit(project);
}

TEST_F(DocumentFileTest, PackStopsOnAFailedSaveOrWrite) {
    std::string dir = FreshFolder("pack_fail");
    CArray* project = BuildSampleProject();
    project->SetFileName((dir + "/Trip.project").c_str(), 0);
    // With a results window installed, reports and messages both arrive there.
    MessageCapture messages;
    // A folder that does not exist: the write fails, nothing is announced.
    PushFileDialogAnswer(Choose(dir + "/missing/Trip packed.project"));
    // The packed document is written beside its final name, so the missing folder stops it at the
    // first step and the report names the chosen path.
    EXPECT_FALSE(project->Pack());
    EXPECT_TRUE(messages.Has("Cannot create file: " + dir + "/missing/Trip packed.project ... "));
    // A value that cannot be saved: no file at all.
    CUnit* point = CreateObjectByName("Point", nullptr);
    ASSERT_NE(point, nullptr);
    // Puts a value of a class that cannot be written into the project, so that building the
    // document fails before anything reaches the disk.
    SetObject(project, "corner", point);
    PushFileDialogAnswer(Choose(dir + "/Trip packed.project"));
    EXPECT_FALSE(project->Pack());
    EXPECT_TRUE(messages.Has("'Point' cannot be saved to disk"));
    EXPECT_FALSE(fs::exists(dir + "/Trip packed.project"));
    // The capture has been open since the start, so this covers both failed attempts.
    EXPECT_FALSE(messages.Has("Project has been packed"));
    DestroyUnit(project);
}

TEST_F(DocumentFileTest, SaveAsExportAsAndClosing) {
    std::string dir = FreshFolder("saveas");
    CObject* notes = NewObjectOf("Object");
    notes->SetName("Notes", 0);
    PushFileDialogAnswer(Choose(dir + "/Renamed.object"));
    // The chosen path becomes the document's own file name, and the successful save clears the
    // modified mark.
    ASSERT_TRUE(notes->SaveAs());
    EXPECT_EQ(LastFileDialogRequest().title, "Save Object As");
    EXPECT_EQ(LastFileDialogRequest().filters[0].pattern, "*.object");
    EXPECT_STREQ(notes->GetFileName(), (dir + "/Renamed.object").c_str());
    EXPECT_TRUE(fs::exists(dir + "/Renamed.object"));
    EXPECT_EQ(notes->modified, 0);

    ErrorSink sink;
    PushFileDialogAnswer(Choose(dir + "/Out Page.SWF"));
    EXPECT_FALSE(notes->ExportAs());
    // The name is tidied before use: Out Page.SWF becomes out_page.swf, with the folder left as it
    // was. It is kept even though the export itself fails.
    EXPECT_STREQ(notes->Side().exportFileName.data, (dir + "/out_page.swf").c_str());
    EXPECT_EQ(sink.Last(), "Export format not supported: " + dir + "/out_page.swf");
    FileDialogScript cancel;
    cancel.cancel = true;
    PushFileDialogAnswer(cancel);
    EXPECT_FALSE(notes->SaveAs());

    // Closing asks only when there is something to lose.
    struct CountingHost : RecordingHost {
        int asked = 0;
        bool answer = false;
        bool ShowModalPage(CObject*, const char* page, bool& result) override {
            // Checks which page is asked for, so that another question could not be counted as the
            // one about saving.
            EXPECT_STREQ(page, "popup_query_save");
            ++asked;
            result = answer;
            return true;
        }
    } counting;
    SetDocumentWindowHost(&counting);
    EXPECT_EQ(notes->modified, 1);  // the export name marked it
    notes->modified = 0;
    // Close only tells whether closing may go on; the object stays alive and is used again below.
    EXPECT_TRUE(notes->Close());
    EXPECT_EQ(counting.asked, 0);
    notes->modified = 1;
    // The host answers false, which has to stop the closing.
    EXPECT_FALSE(notes->Close());
    EXPECT_EQ(counting.asked, 1);
    SetDocumentWindowHost(&host);
    DestroyUnit(notes);
}

TEST_F(DocumentFileTest, CopyingContentFilesRepointsOnlyOnSuccess) {
    std::string dir = FreshFolder("content");
    std::string target = dir + "/target";
    fs::create_directories(target);
    WriteBytes(dir + "/a.wav", "new sound");
    WriteBytes(target + "/a.wav", "other sound");
    CArray* sound = NewArrayOf("Sound");
    sound->SetLoadFileName((dir + "/a.wav").c_str(), 0);
    // Setting the load file name may mark the object as modified, so the mark is cleared to make
    // the later checks show the effect of copying alone.
    sound->modified = 0;
    // Copy without replace onto an existing file: nothing changes.
    sound->CopyContentFiles(target.c_str(), 0x10 | 1);
    EXPECT_STREQ(sound->Side().loadFileName.data, (dir + "/a.wav").c_str());
    EXPECT_EQ(ReadBytes(target + "/a.wav"), "other sound");
    EXPECT_EQ(sound->modified, 0);
    // Flags that leave sounds alone do nothing.
    sound->CopyContentFiles(target.c_str(), 8 | 4 | 1);
    EXPECT_STREQ(sound->Side().loadFileName.data, (dir + "/a.wav").c_str());
    // With replace the copy is made and the object points to it.
    sound->CopyContentFiles(target.c_str(), 0x10 | 4 | 1);
    EXPECT_STREQ(sound->Side().loadFileName.data, (target + "/a.wav").c_str());
    EXPECT_EQ(ReadBytes(target + "/a.wav"), "new sound");
    EXPECT_EQ(sound->modified, 1);
    // Moving back.
    sound->CopyContentFiles(dir.c_str(), 0x10 | 2);
    EXPECT_STREQ(sound->Side().loadFileName.data, (dir + "/a.wav").c_str());
    EXPECT_FALSE(fs::exists(target + "/a.wav"));
    DestroyUnit(sound);
}

TEST_F(DocumentFileTest, UnpackWritesPlainFileNamesOnly) {
    std::string dir = FreshFolder("unpack_names");
    std::string source = dir + "/source.txt";
    WriteBytes(source, "payload");
    std::string path = dir + "/box/Crafted.object";
    fs::create_directories(dir + "/box");
    CObject* plain = NewObjectOf("Object");
    {
        // Built by hand because the archive needs entry names that ordinary packing of plain file
        // names would not give. The order matters: trailer set up, class name, object data,
        // archive entries, then Finish before the write.
        CObjectFile file;
        file.SetFileName(path.c_str());
        file.packed = true;
        file.InitTrailer();
        file.WriteString(plain->GetClassName());
        ASSERT_TRUE(plain->Save(file));
        // Four of the five names hold a slash or backslash and are refused; only good.txt is a
        // plain name.
        for (const char* name : {"../escape.txt", "sub/inner.txt", "back\\slash.txt", "/abs.txt", "good.txt"})
            file.archive.AddEntry(name, source.c_str(), "", 0);
        ASSERT_TRUE(file.Finish());
        ASSERT_TRUE(WriteObjectFileSafely(file, path.c_str()));
    }
    plain->SetFileName(path.c_str(), 0);
    ErrorSink sink;
    int32_t archives = RegisteredArchiveCount();
    // Refused entries are reported one by one but do not stop the rest or turn the result into a
    // failure.
    EXPECT_TRUE(plain->Unpack());
    EXPECT_EQ(ReadBytes(dir + "/box/good.txt"), "payload");
    EXPECT_FALSE(fs::exists(dir + "/escape.txt"));
    EXPECT_FALSE(fs::exists(dir + "/box/sub"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    std::vector<std::string> errors = sink.Texts();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "Bad file name in archive: ../escape.txt");
    EXPECT_EQ(RegisteredArchiveCount(), archives);  // the archive it opened is closed again
    DestroyUnit(plain);
}

TEST_F(DocumentFileTest, AnEmptyOrForeignEmbeddedArchiveIsNotKept) {
    std::string dir = FreshFolder("empty_archive");
    std::string path = dir + "/Empty.object";
    CObject* plain = NewObjectOf("Object");
    CObjectFile file;
    // The last argument asks for a packed document; as the object refers to no files, the archive
    // gets no entries.
    ASSERT_TRUE(BuildObjectFile(file, plain, path.c_str(), true));
    ASSERT_TRUE(WriteObjectFileSafely(file, path.c_str()));
    DestroyUnit(plain);
    ParsedObjectFile parsed;
    ASSERT_TRUE(ParseObjectFile(ReadBytes(path), parsed));
    ASSERT_NE(parsed.trailer[1], 0u);  // an archive is there, with no entry
    int32_t archives = RegisteredArchiveCount();
    CObject* loaded = NewObjectOf("Object");
    // An archive without entries is no error: the load succeeds, but the object is not marked as
    // packed and no archive stays registered.
    ASSERT_TRUE(loaded->LoadFile(path.c_str()));
    EXPECT_EQ(loaded->packed, 0);
    EXPECT_EQ(RegisteredArchiveCount(), archives);
    DestroyUnit(loaded);

    // An embedded archive of another version is reported and not kept either.
    std::string bytes = ReadBytes(path);
    // trailer[1] is where the archive starts and trailer[2] its length; the version is its last
    // four bytes. An archive at 100 with length 20 has it at 116 to 119.
    size_t versionAt = parsed.trailer[1] + parsed.trailer[2] - 4;
    ASSERT_LT(versionAt + 4, bytes.size());
    // Changing one byte of the version is enough to make it unknown, and it leaves the sizes and
    // positions in the document as they were.
    bytes[versionAt] = static_cast<char>(bytes[versionAt] + 1);
    WriteBytes(path, bytes);
    ErrorSink sink;
    loaded = NewObjectOf("Object");
    // Unlike the empty archive, an unknown version makes the whole load fail.
    EXPECT_FALSE(loaded->LoadFile(path.c_str()));
    EXPECT_EQ(sink.Last(), "Unknown archive version");
    EXPECT_EQ(loaded->packed, 0);
    EXPECT_EQ(RegisteredArchiveCount(), archives);
    DestroyUnit(loaded);
}
