// The project document: its settings table, its stage, the order of loading and the sealed upload
// password.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/registry.h"
#include "object/property_flags.h"
#include "platform/secret_box.h"
#include "support/error_sink.h"
#include "timeline/project.h"
#include "timeline_support.h"

using namespace timeline_test;

namespace {

struct SettingRow {
    std::string key, type, value;
    uint32_t flags;
};

// Reads the expected settings from a table with one setting per line and tab-separated cells: key,
// type, value and flags in hexadecimal. If the file cannot be opened the result is empty, which
// the caller's row count then reports.
std::vector<SettingRow> ReadSettingsTable() {
    std::ifstream in(std::string(VORP_FIXTURES_DIR) + "/timeline/project_settings.txt");
    std::vector<SettingRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with # are not settings.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream cut(line);
        std::string cell;
        while (std::getline(cut, cell, '\t')) cells.push_back(cell);
        while (cells.size() < 4) cells.push_back("");
        // Short rows were padded to four cells, so the indexing is in range. The flags cell must
        // still hold a number, because stoul throws on an empty one.
        rows.push_back({cells[0], cells[1], cells[2], static_cast<uint32_t>(std::stoul(cells[3], nullptr, 16))});
    }
    return rows;
}

class Project : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSetup();
        // A new project takes its export extension from this registry value. Resetting it here
        // keeps the "html" that one test writes from reaching the others.
        SetRegistryString("Recent", nullptr, "target", "");
    }
};

}  // namespace

TEST_F(Project, ANewProjectDeclaresTheSettingsInOrderWithTheirDefaults) {
    std::vector<SettingRow> table = ReadSettingsTable();
    // Stops at once when the table is missing or cut short; otherwise the loop would check fewer
    // settings and still pass.
    ASSERT_EQ(table.size(), 53u);
    Held<CProject> project(Create<CProject>("Project"));
    ASSERT_NE(project.get(), nullptr);
    int32_t first = project->FindProperty("frame_rate");
    ASSERT_GE(first, 0);
    // Starts below any valid index, so the first row always passes the order check.
    int32_t previous = -1;
    for (const SettingRow& row : table) {
        SCOPED_TRACE(row.key);
        int32_t i = project->FindProperty(row.key.c_str());
        ASSERT_GE(i, 0);
        CUnit* value = project->PropertyValue(i);
        // A row's type is checked through the unit's type id: 3 for a number, 7 for a boolean, and
        // 6 for whatever else the table names.
        int32_t expectedType = row.type == "number" ? 3 : row.type == "boolean" ? 7 : 6;
        EXPECT_EQ(value->GetTypeId(), expectedType);
        std::string text = value->AsText(nullptr);
        // Values in parentheses are markers, not literal defaults: one stands for the extension
        // taken from the registry, the other for a long text of which only a part is compared.
        if (row.value == "(recent)")
            EXPECT_EQ(text, "swf");
        else if (row.value == "(install link)")
            EXPECT_NE(text.find(">Click to install the latest Flash player</a>"), std::string::npos) << text;
        else
            EXPECT_EQ(text, row.value);
        // export_mode is the element's own setting, which the project gives its own default.
        if (row.key == "export_mode") continue;
        // Indexes must rise but need not be adjacent, so properties outside the table may stand
        // between two settings. The export_mode row has already left the loop body, so its
        // position does not disturb the order.
        EXPECT_GT(i, previous) << "declared in order";
        previous = i;
        EXPECT_EQ(project->PropertyFlags(i), row.flags);
        // The & binds before the ?:, so a setting with kPropTyped reports its type id and one
        // without it reports -1.
        EXPECT_EQ(project->PropertyTypeCode(i), row.flags & kPropTyped ? expectedType : -1);
    }
    int32_t stage = project->FindProperty("stage");
    ASSERT_GE(stage, 0);
    // The stage is declared before the frame rate, and so before the settings of the project's
    // own.
    EXPECT_LT(stage, first);
    EXPECT_STREQ(project->PropertyValue(stage)->GetClassName(), "Stage");
    EXPECT_EQ(project->PropertyFlags(stage), 0x103u);
    EXPECT_TRUE(project->GetBooleanProperty("background_color_on"));
    EXPECT_TRUE(project->IsA(226)) << "a project is a Bitmap";
}

TEST_F(Project, TheExportExtensionFollowsTheLastExportTarget) {
    // Has to be written before the project is created, because the default is settled when the
    // object is made.
    SetRegistryString("Recent", nullptr, "target", "html");
    Held<CProject> project(Create<CProject>("Project"));
    EXPECT_STREQ(project->GetTextProperty("export_extension"), "html");
}

namespace {

// Records the order in which a load assigns the properties.
class RecordingProject : public CProject {
public:
    RecordingProject() : CProject(1) {}
    std::vector<std::string> assigned;
    // Notes the name and then lets the base class do the real work, so the project is loaded as
    // usual and its values can be checked afterwards.
    int32_t SetProperty(const char* name, CUnit* value, uint32_t flags, CScriptContext* ctx) override {
        assigned.push_back(name);
        return CProject::SetProperty(name, value, flags, ctx);
    }
};

}  // namespace

TEST_F(Project, LoadingAssignsSwfVersionAndExportExtensionLast) {
    Held<CProject> project(Create<CProject>("Project"));
    project->SetPropertyUnit("swf_version", NewNumberUnit(9), 0, nullptr);
    project->SetPropertyUnit("frame_rate", NewNumberUnit(30), 0, nullptr);
    project->SetPropertyUnit("ftp_server", NewStringUnit("example.org"), 0, nullptr);
    std::string bytes = SaveToBytes(project.get(), "/tmp/order.vorp");
    ASSERT_FALSE(bytes.empty());

    CObjectFile file;
    ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "order.vorp"));
    file.ReadBody();
    // Besides checking the class name, this read moves the file past it, to where LoadRoot takes
    // over.
    EXPECT_STREQ(file.ReadString(), "Project");
    // The test makes the object itself, as creating it by the class name in the file would not
    // give the recording subclass.
    Held<RecordingProject> loaded(new RecordingProject);
    ASSERT_TRUE(loaded->LoadRoot(file));
    // Guards the n - 2 below: the size is unsigned and would wrap around on a shorter list.
    ASSERT_GE(loaded->assigned.size(), 4u);
    size_t n = loaded->assigned.size();
    std::vector<std::string> lastTwo = {loaded->assigned[n - 2], loaded->assigned[n - 1]};
    // Sorted because only the pair must come last; which of the two is assigned first is left
    // open.
    std::sort(lastTwo.begin(), lastTwo.end());
    EXPECT_EQ(lastTwo, (std::vector<std::string>{"export_extension", "swf_version"}));
    // The values must also survive the load, so no setting assigned earlier or later may overwrite
    // them.
    EXPECT_EQ(loaded->GetNumberProperty("swf_version"), 9);
    EXPECT_EQ(loaded->GetNumberProperty("frame_rate"), 30);
}

TEST_F(Project, TheUploadPasswordIsNeverSavedInClearText) {
    ErrorSink errors;
    Held<CProject> project(Create<CProject>("Project"));
    project->SetPropertyUnit("ftp_password", NewStringUnit("hunter2-secret"), 0, nullptr);
    std::string bytes = SaveToBytes(project.get(), "/tmp/pw.vorp");
    ASSERT_FALSE(bytes.empty());
    {
        CObjectFile file;
        ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "pw.vorp"));
        // The body and the text table are searched only after this call has read them in.
        file.ReadBody();
        std::string body(reinterpret_cast<const char*>(file.body.data), static_cast<size_t>(file.body.length));
        // A part of the password is enough to search for, so a copy that was cut short is found
        // too.
        EXPECT_EQ(body.find("hunter2"), std::string::npos);
        for (int32_t i = 0; i < file.TextCount(); ++i)
            EXPECT_EQ(std::string(file.TextAt(static_cast<uint32_t>(i))).find("hunter2"), std::string::npos);
    }
    Held<CObject> loaded(LoadFromBytes(bytes, "pw.vorp"));
    ASSERT_NE(loaded.get(), nullptr);
    CProject* again = AsProject(loaded.get());
    ASSERT_NE(again, nullptr);
    // Both halves matter: the loaded property is still sealed, and the getter below opens it to
    // the same password that was set.
    EXPECT_TRUE(IsSealedSecret(again->GetTextProperty("ftp_password")));
    EXPECT_EQ(again->GetFtpPassword(), "hunter2-secret");
    // Covers the whole round trip, since the sink was set up before the first save.
    EXPECT_TRUE(errors.Texts().empty());
}
