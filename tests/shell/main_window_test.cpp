// The main window with its real pages, in an offscreen window: the panes tile the client area and
// show their pages, the menu bar opens its menus below their buttons, the hot keys reach the tools
// page's scripts, errors go to the results window, and the close request keeps its order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/registry.h"
#include "object/array.h"
#include "object/document_types.h"
#include "orvo_core_error/orvo_core_error.h"
#include "page/html.h"
#include "page/page_host.h"
#include "page/page_test_support.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "platform/input_state.h"
#include "platform/sdl_library.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "platform/clock.h"
#include "shell/banner.h"
#include "shell/html_window.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/main_window_access.h"
#include "shell/popup_menus.h"
#include "shell/registry_values.h"
#include "shell/result_window.h"
#include "shell/shell_hosts.h"
#include "shell/window_registry.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/value_units.h"

namespace {

class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("VORP_UI_SCALE");
        page_test::InitPageEngine();
        static bool types = [] {
            PushErrorsEnabled(false);
            RegisterFileTypes();
            PopErrorsEnabled();
            return true;
        }();
        (void)types;
        SetProgramFolder(VORP_SOURCE_DIR);
        ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
        RegisterWindowClasses();
        InstallWindowRegistryHooks();
        ResetMainLoop();
        WindowRegistry::Reset();
        InstallShellHosts();
        SaveWindowRect("Windows", "Main", CRect{0, 0, 1000, 700});
        SetRegistryNumber("Windows", "Main", "zoomed", 0);
        ASSERT_TRUE(CreateMainWindow());
        main = TheMainWindow();
        ResetErrorCount(false);
    }
    void TearDown() override {
        FreeMainWindow();
        QuitWindowSystem();
        WindowRegistry::Reset();
        ResetMainLoop();
        SetPageHost(nullptr);
        SetErrorOutputHost(nullptr);
        SetProgramFolder(nullptr);
        ClearRegistryCache();
    }
    // Messages and idle steps until nothing is left to do.
    void Settle() {
        for (int i = 0; i < 20; ++i) {
            PumpMessages();
            ProcessIdle();
        }
        PaintInvalidWindows();
    }
    uint32_t PixelAt(int32_t x, int32_t y) {
        const CDeviceContext* dc = GetComposedBitmap(main->WindowHandle());
        return dc != nullptr ? dc->GetPixel(x, y) & 0xFFFFFF : 0xFFFFFFFF;
    }
    CWindowBox BoxOf(CMainWindow::Pane pane) { return GetWindowOuterBox(main->PaneOf(pane)->WindowHandle()); }
    void Click(CPlatformWindow* window, int32_t x, int32_t y) {
        SendWindowMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(x, y));
        SendWindowMessage(window, WM_LBUTTONUP, 0, MakePointParam(x, y));
    }

    // The project of the fixture documents, copied to the path and opened in its window.
    CObject* OpenFixtureProject(const std::string& path) {
        Settle();
        PutFile(path, GetFile(std::string(VORP_FIXTURES_DIR) + "/documents/v20071201.project"));
        PushErrorsEnabled(false);
        CObject* project = LoadDocument(path.c_str());
        PopErrorsEnabled();
        Settle();
        return project;
    }

    CMainWindow* main = nullptr;
};

bool Inside(const CWindowBox& inner, const CWindowBox& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

TEST_F(MainWindow, PanesTileTheClientAreaAndShowTheirPages) {
    Settle();
    const CWindowBox client = GetClientBox(main->WindowHandle());
    const CWindowBox menu = BoxOf(CMainWindow::kMenu), tools = BoxOf(CMainWindow::kTools),
                     panel = BoxOf(CMainWindow::kPanel), index = BoxOf(CMainWindow::kIndex),
                     status = BoxOf(CMainWindow::kStatus), corner = BoxOf(CMainWindow::kCorner),
                     mdi = BoxOf(CMainWindow::kMdi);
    // The pages give the sizes: a menu and a tool bar of one row, the panel's and index's own widths.
    EXPECT_GT(menu.height, 10);
    EXPECT_LT(menu.height, 40);
    EXPECT_EQ(panel.width, 180);
    EXPECT_EQ(index.width, 200);
    EXPECT_EQ(menu.width, client.width);
    EXPECT_EQ(status.y + status.height, client.height);
    EXPECT_EQ(tools.x, panel.width);
    EXPECT_EQ(corner.width, panel.width);
    EXPECT_EQ(corner.height, tools.height);
    EXPECT_EQ(mdi.x, panel.width);
    EXPECT_EQ(mdi.y, menu.height + tools.height);
    EXPECT_EQ(mdi.width, client.width - panel.width - index.width);
    EXPECT_EQ(mdi.height, client.height - menu.height - tools.height - status.height);
    for (const CWindowBox& box : {menu, tools, panel, index, status, corner, mdi}) EXPECT_TRUE(Inside(box, client));
    // The pages' backgrounds are on the screen.
    EXPECT_EQ(PixelAt(mdi.x + mdi.width / 2, mdi.y + mdi.height / 2), 0x808080u);
    EXPECT_EQ(PixelAt(panel.x + panel.width / 2, panel.y + panel.height - 5), 0xF0F0F0u);
    EXPECT_EQ(PixelAt(index.x + index.width / 2, index.y + index.height - 5), 0xF0F0F0u);
    EXPECT_EQ(GetMainWindow(), main);
    EXPECT_EQ(GetDocumentAreaHandle(), main->PaneOf(CMainWindow::kMdi)->WindowHandle());
}

TEST_F(MainWindow, AResizeLaysThePanesOutAgain) {
    SetWindowOuterBox(main->WindowHandle(), CWindowBox{0, 0, 800, 600});
    Settle();
    const CWindowBox client = GetClientBox(main->WindowHandle());
    const CWindowBox mdi = BoxOf(CMainWindow::kMdi);
    EXPECT_EQ(mdi.x, main->panelWidth);
    EXPECT_EQ(mdi.width, client.width - main->panelWidth - main->indexWidth);
    EXPECT_EQ(mdi.height, client.height - main->menuHeight - main->toolsHeight - main->statusHeight);
    EXPECT_EQ(BoxOf(CMainWindow::kMenu).width, client.width);
}

TEST_F(MainWindow, TheFileMenuOpensBelowItsButtonAndAClickElsewhereClosesIt) {
    Settle();
    CPlatformWindow* bar = main->PaneOf(CMainWindow::kMenu)->WindowHandle();
    Click(bar, 10, BoxOf(CMainWindow::kMenu).height / 2);
    Settle();
    std::vector<CPlatformWindow*> menus = OpenMenuWindows();
    ASSERT_EQ(menus.size(), 1u);
    CWindowBox box = GetWindowOuterBox(menus[0]);
    int32_t barBottom = BoxOf(CMainWindow::kMenu).height, x0 = 0;
    ClientToScreen(bar, &x0, &barBottom);
    EXPECT_GE(box.y, barBottom - 4);
    EXPECT_GT(box.height, 60);
    // A press in another pane hides the menu; it is gone once the press was handled.
    CWindowMessage press{main->PaneOf(CMainWindow::kMdi)->WindowHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(50, 50)};
    DispatchAppMessage(press);
    Settle();
    EXPECT_TRUE(OpenMenuWindows().empty());
}

TEST_F(MainWindow, MenusAreMenuPagesWhoseLinksAreRefused) {
    Settle();
    CHTMLWindow* bar = main->PaneOf(CMainWindow::kMenu);
    CPageMenuRequest request;
    request.owner = bar;
    request.page = bar->Page();
    request.source = "<A href='other.html'>elsewhere</A>";
    request.isText = true;
    request.x = request.alternativeX = 10;
    request.y = 10;
    PageHost()->OpenMenu(request);
    Settle();
    std::vector<CPlatformWindow*> menus = OpenMenuWindows();
    ASSERT_EQ(menus.size(), 1u);
    CHTML* page = static_cast<CHTMLWindow*>(GetWindowUnitOf(menus[0]))->Page();
    ASSERT_EQ(page->buttons.size(), 1u);
    ErrorSink sink;
    CItemRect r = static_cast<CButtonItem*>(page->buttons[0])->Bounds();
    Click(menus[0], (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Settle();
    EXPECT_EQ(sink.Last(), "Cannot use HREF in a menu");
    EXPECT_EQ(page->forwardHistory.Count(), 0);
    CloseAllPopups();
    ReleaseClosedMenus();
}

TEST_F(MainWindow, HotKeysRunTheToolsPageScripts) {
    Settle();
    EXPECT_FALSE(RunHotKey("ctrl+shift+z"));
    EXPECT_TRUE(RunHotKey("ctrl+q"));
    Settle();
    EXPECT_TRUE(IsQuitFlagSet());
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(GetRegistryNumber("Options", nullptr, "detect_crash", 7), 0);
}

TEST_F(MainWindow, ErrorsGoToOneResultsWindowWithOneReparsePerStep) {
    Settle();
    ReportError("first");
    ReportError("second");
    CResultWindow* results = CurrentResultWindow();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(QueuedWindowUpdate(results), 0x204u);
    Settle();
    std::string text = results->Page()->sourceText.data;
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    // Closed, the next report opens a new, empty one.
    DestroyMessageWindow(results->WindowHandle());
    EXPECT_EQ(CurrentResultWindow(), nullptr);
    ReportError("third");
    ASSERT_NE(CurrentResultWindow(), nullptr);
    text = CurrentResultWindow()->Page()->sourceText.data;
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("third"), std::string::npos);
    // The results window is never part of the workspace.
    std::vector<std::string> files;
    CollectWorkspaceFiles(files);
    EXPECT_TRUE(files.empty());
}

TEST_F(MainWindow, TheWorkspaceIsStoredLeastRecentFirst) {
    StoreWorkspace({"/docs/a.movie", "/docs/b.movie", "/docs/c.movie"});
    CUnit* value = GetOption("Options", "workspace", nullptr);
    ASSERT_NE(value, nullptr);
    AddReference(value);
    ASSERT_TRUE(value->IsArray());
    auto* array = static_cast<CArray*>(value);
    ASSERT_EQ(array->Count(), 3);
    EXPECT_STREQ(array->ItemAt(0)->AsText(nullptr), "/docs/c.movie");
    EXPECT_STREQ(array->ItemAt(2)->AsText(nullptr), "/docs/a.movie");
    ReleaseReference(value);
}

TEST_F(MainWindow, CloseFollowsItsOrder) {
    SetRegistryNumber("Options", nullptr, "detect_crash", 12345);
    SetRegistryNumber("Windows\\ResultWindow", nullptr, "left", 5);
    ReopenWorkspace("", 1700000000);
    EXPECT_EQ(GetRegistryNumber("Options", nullptr, "detect_crash", 0), 1700000000);
    EXPECT_TRUE(main->Close());
    EXPECT_TRUE(IsQuitFlagSet());
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(GetRegistryNumber("Options", nullptr, "detect_crash", 7), 0);
    EXPECT_EQ(GetRegistryNumber("Windows\\ResultWindow", nullptr, "left", -1), -1);
    EXPECT_EQ(GetRegistryNumber("Windows", "Main", "zoomed", -1), 0);
    CUnit* workspace = GetOption("Options", "workspace", nullptr);
    ASSERT_NE(workspace, nullptr);
    AddReference(workspace);
    EXPECT_TRUE(workspace->IsArray());
    ReleaseReference(workspace);
}

namespace {

int64_t& BannerClock() {
    static int64_t now = 0;
    return now;
}

}  // namespace

TEST_F(MainWindow, TheBannerGoesAfterItsTimeOrAtAClick) {
    SetHighResolutionClockSource([] { return BannerClock(); }, 1000);
    BannerClock() = 0;
    // The main edition's times: no wait, gone after 2 s.
    CPlatformWindow* banner = ShowBanner("main_banner.html", 0, 2000, 0);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(IsBannerShown());
    BannerClock() = 1990;
    PumpMessages();
    EXPECT_TRUE(IsBannerShown());
    BannerClock() = 2010;
    PumpMessages();
    EXPECT_FALSE(IsBannerShown());
    EXPECT_FALSE(IsLiveWindow(banner));
    // A click closes it at once.
    banner = ShowBanner("main_banner.html", 0, 2000, 0);
    ASSERT_TRUE(IsBannerShown());
    SendWindowMessage(banner, WM_LBUTTONUP, 0, MakePointParam(5, 5));
    EXPECT_FALSE(IsBannerShown());
    // A start that waits keeps the loop going for the wait, on the same clock.
    SetIdleSleep([](int32_t ms) { BannerClock() += ms + 99; });
    banner = ShowBanner("main_banner.html", 600, 1000, 1000);
    EXPECT_GE(BannerClock(), 2010 + 600);
    EXPECT_TRUE(IsBannerShown());
    DestroyMessageWindow(banner);
    SetIdleSleep(nullptr);
    SetHighResolutionClockSource(nullptr, 0);
}

TEST_F(MainWindow, CtrlNOpensANewProjectThatAnUnnamedWorkspaceLeavesOut) {
    Settle();
    EXPECT_TRUE(RunHotKey("ctrl+n"));
    Settle();
    EXPECT_EQ(WindowRegistry::Windows().size(), 1u);
    EXPECT_EQ(CurrentResultWindow(), nullptr) << CurrentResultWindow()->Page()->sourceText.data;
    CWindowUnit* active = GetActiveWindow();
    ASSERT_NE(active, nullptr);
    ASSERT_NE(active->ShownObject(), nullptr);
    EXPECT_STREQ(active->ShownObject()->GetClassName(), "Project");
    // Its properties page is in the document area.
    const CWindowBox box = GetWindowOuterBox(active->WindowHandle());
    EXPECT_TRUE(Inside(box, GetClientBox(GetDocumentAreaHandle())));
    std::vector<std::string> files;
    CollectWorkspaceFiles(files);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(main->Close());
    EXPECT_TRUE(WindowRegistry::Windows().empty());
}

// The Index pane shows the name of the front window's object in a text box bound to it: a new project
// brings the box with its name, a name typed there is the project's, and with the last window closed
// the box goes.
TEST_F(MainWindow, TheIndexFollowsTheFrontWindowAndRenamesItsObject) {
    Settle();
    auto* index = static_cast<CHTMLWindow*>(main->PaneOf(CMainWindow::kIndex));
    EXPECT_TRUE(index->Page()->inputs.empty());
    EXPECT_TRUE(RunHotKey("ctrl+n"));
    Settle();
    CObject* project = GetActiveWindow() != nullptr ? GetActiveWindow()->ShownObject() : nullptr;
    ASSERT_NE(project, nullptr);
    CHTML* page = index->Page();
    ASSERT_EQ(page->inputs.size(), 1u);
    CHTML* box = page->EditorOf(page->inputs[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->CollectItemText(), project->GetName());
    page->SetFocusItem(page->inputs[0], true, true);
    box->SelectAllItems();
    for (char c : std::string("Renamed")) page->OnChar(uint32_t(c), false);
    EXPECT_STREQ(project->GetName(), "Renamed");
    DestroyMessageWindow(GetActiveWindow()->WindowHandle());
    Settle();
    EXPECT_TRUE(index->Page()->inputs.empty());
}

// A document's properties window shows its object's name and file.
TEST_F(MainWindow, APropertiesWindowShowsTheNameAndFileOfItsObject) {
    const std::string path = TestTempDir() + "/shown.project";
    CObject* project = OpenFixtureProject(path);
    ASSERT_NE(project, nullptr);
    CWindowUnit* window = GetActiveWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->ShownObject(), project);
    CHTML* page = static_cast<CHTMLWindow*>(window)->Page();
    ASSERT_EQ(page->inputs.size(), 2u);
    EXPECT_STREQ(page->EditorOf(page->inputs[0])->CollectItemText(), "Show 20071201");
    EXPECT_EQ(page->EditorOf(page->inputs[1])->CollectItemText(), path);
}

// The Panel pane lists the elements of the front window's object, one link each. With one chosen
// there, the edit keys of the pane act on the project: Ctrl+C and Ctrl+V copy it, Delete takes the
// selected copy out again, Ctrl+Z brings it back and Ctrl+A takes it out once more, the list following.
TEST_F(MainWindow, ThePanelListsTheElementsAndItsEditKeysActOnThem) {
    auto* project = static_cast<CArray*>(OpenFixtureProject(TestTempDir() + "/elements.project"));
    ASSERT_NE(project, nullptr);
    auto* panel = static_cast<CHTMLWindow*>(main->PaneOf(CMainWindow::kPanel));
    CPlatformWindow* window = panel->WindowHandle();
    const int32_t first = project->Count();
    ASSERT_GE(first, 1);
    EXPECT_EQ(panel->Page()->buttons.size(), size_t(first));
    panel->Page()->Evaluate("getActiveObject().selectIndex(0)");
    const struct Step {
        uint32_t key;
        bool control;
        int32_t elements;
    } steps[] = {{'C', true, first}, {'V', true, first + 1}, {VK_DELETE, false, first}, {'Z', true, first + 1}, {'A', true, first}};
    for (const Step& step : steps) {
        SetModifierKeys(false, step.control);
        SendWindowMessage(window, WM_KEYDOWN, step.key, 1);
        SetModifierKeys(false, false);
        Settle();
        EXPECT_EQ(project->Count(), step.elements) << step.key;
        EXPECT_EQ(panel->Page()->buttons.size(), size_t(step.elements)) << step.key;
    }
}
