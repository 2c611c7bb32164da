// The window registry, its deferred updates and the main window's document-window services
// (shell/window_registry.h, shell/main_window_access.h).
#include "shell/window_registry.h"

#include "shell_fixture.h"

namespace {

using Units = std::vector<CWindowUnit*>;

// Exercises the registry through recording units opened as child windows of the document area.
// Requests are queued first and reach a unit's update list when ProcessIdle runs, so the tests
// look at the lists before and after that step. Other tests follow the front-to-back order of the
// windows through activation and closing, query the open windows by type and shown object, and
// ask, message or destroy the document windows together. One test takes the main window away to
// see what the same calls answer then.
class WindowRegistryTest : public ShellWindows {};

}  // namespace

TEST_F(WindowRegistryTest, RequestsMergeIntoOneUpdatePerWindowAtTheNextIdleStep) {
    RecordingUnit& page = NewUnit(kTypeHtmlWindow, "page");
    RecordingUnit& dialog = NewUnit(kTypeDialogWindow, "dialog");
    Open(page);
    Open(dialog);
    Pump();
    // Opening may have recorded updates of its own; from here on the list holds what the requests
    // below cause.
    page.updates.clear();
    QueueWindowUpdate(&page, kUpdateLayout);
    QueueWindowUpdate(&page, kUpdateResize);
    // A dialog-input refresh goes to dialog windows only; for another window the request is dropped.
    QueueWindowUpdate(&page, kUpdateDialogInputs | kUpdateReparse);
    QueueWindowUpdate(&dialog, kUpdateDialogInputs);
    // Queuing calls nothing on the unit; the updates wait for the idle step.
    EXPECT_TRUE(page.updates.empty());
    ProcessIdle();
    // One entry with the bits of both accepted requests joined. Two separate deliveries would
    // leave two entries.
    EXPECT_EQ(page.updates, std::vector<uint32_t>{0x8002});
    EXPECT_EQ(dialog.updates, std::vector<uint32_t>{0x20});
    // A second idle step delivers nothing again, and the idle callback has taken itself off the
    // list.
    ProcessIdle();
    EXPECT_EQ(page.updates.size(), 1u);
    EXPECT_EQ(IdleCallbackCount(), 0);
}

TEST_F(WindowRegistryTest, AWindowClosedBeforeItsUpdateIsNotUpdated) {
    RecordingUnit& doc = NewUnit(kTypeBitmapWindow, "doc");
    CPlatformWindow* w = Open(doc);
    Pump();
    QueueWindowUpdate(&doc, kUpdateLayout);
    // The window goes while its request is still pending. The unit outlives it, so the idle step
    // must not reach the unit through a stale entry.
    DestroyMessageWindow(w);
    ProcessIdle();
    EXPECT_TRUE(doc.updates.empty());
    EXPECT_EQ(QueuedWindowUpdate(&doc), 0u);
}

TEST_F(WindowRegistryTest, ActivationKeepsTheOrderOfTheOthers) {
    RecordingUnit& a = NewUnit(kTypeBitmapWindow, "a");
    RecordingUnit& b = NewUnit(kTypeBitmapWindow, "b");
    RecordingUnit& c = NewUnit(kTypeBitmapWindow, "c");
    Open(a);
    Open(b);
    Open(c);
    // Each window opens in front.
    EXPECT_EQ(WindowRegistry::Windows(), (Units{&c, &b, &a}));
    // From c, b, a only b changes place: it moves to the front, and c stays ahead of a.
    ActivateWindow(&b, false);
    EXPECT_EQ(WindowRegistry::Windows(), (Units{&b, &c, &a}));
    EXPECT_EQ(GetActiveWindow(), &b);
    EXPECT_TRUE(IsCaptionActive(b.WindowHandle()));
    EXPECT_FALSE(IsCaptionActive(c.WindowHandle()));
    EXPECT_EQ(GetWindowFocus(), b.WindowHandle());

    // Closing a window behind the front one changes no activation; closing the front one activates
    // and restores the next.
    DestroyMessageWindow(c.WindowHandle());
    EXPECT_EQ(WindowRegistry::Windows(), (Units{&b, &a}));
    EXPECT_EQ(GetActiveWindow(), &b);
    // Minimized while it is behind b, so that the restoring can be seen once b closes and a
    // becomes the front window.
    SetWindowShowState(a.WindowHandle(), WindowShowState::kMinimized);
    DestroyMessageWindow(b.WindowHandle());
    EXPECT_EQ(WindowRegistry::Windows(), Units{&a});
    EXPECT_TRUE(IsCaptionActive(a.WindowHandle()));
    EXPECT_EQ(GetWindowShowState(a.WindowHandle()), WindowShowState::kNormal);
    EXPECT_EQ(GetWindowFocus(), a.WindowHandle());
}

TEST_F(WindowRegistryTest, QueriesOverTheOpenWindows) {
    RecordingUnit& left = NewUnit(kTypeBitmapWindow, "Left");
    RecordingUnit& right = NewUnit(kTypeBitmapWindow, "Right");
    RecordingUnit& tool = NewUnit(kTypeHtmlWindow, "Tool");
    Open(left, CWindowBox{0, 0, 300, 200});
    Open(right, CWindowBox{300, 0, 300, 200});
    Open(tool);
    CRect all{};
    // Left covers x 0 to 300 and right 300 to 600, both 200 high, which makes 0,0,600,200.
    ASSERT_TRUE(UnionOfDocumentWindowRects(&all, false));
    EXPECT_EQ(all.left, 0);
    EXPECT_EQ(all.top, 0);
    EXPECT_EQ(all.right, 600);
    EXPECT_EQ(all.bottom, 200);
    // Three windows are open, but the HTML window does not count as a document window.
    EXPECT_EQ(CountDocumentWindows(), 2);
    // The title is compared without regard to case, while the type must match: the same title
    // under the dialog type finds nothing.
    EXPECT_EQ(FindWindowByType(kTypeHtmlWindow, "tOOL"), &tool);
    EXPECT_EQ(FindWindowByType(kTypeDialogWindow, "Tool"), nullptr);

    CObject movie(0), part(0);
    movie.SetFileName("/docs/show.movie", 0);
    left.SetShownObject(&movie);
    right.SetShownObject(&movie);
    tool.SetShownObject(&part);
    std::vector<std::string> files;
    CollectWorkspaceFiles(files);
    // The movie is shown in two windows yet listed once, and the part, which was given no file
    // name, adds nothing.
    EXPECT_EQ(files, std::vector<std::string>{"/docs/show.movie"});
    EXPECT_TRUE(IsShownInWindow(&movie));

    UpdateWindowsOf(&movie, kUpdateLayout);
    EXPECT_EQ(QueuedWindowUpdate(&left), kUpdateLayout);
    EXPECT_EQ(QueuedWindowUpdate(&tool), 0u);
    // The movie and the part are locals of this test, so the units let go of them before they are
    // destroyed.
    left.SetShownObject(nullptr);
    right.SetShownObject(nullptr);
    tool.SetShownObject(nullptr);
}

TEST_F(WindowRegistryTest, WithoutAMainWindowTheAccessorsAnswerNothing) {
    SetMainWindow(nullptr);
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(GetMainWindowHandle(), nullptr);
    EXPECT_EQ(GetTopWindowHandle(), nullptr);
    EXPECT_EQ(GetDocumentAreaHandle(), nullptr);
    EXPECT_EQ(GetMenuPaneHandle(), nullptr);
    // With no windows to ask or destroy, both calls report success, so a caller that is closing
    // can go on.
    EXPECT_TRUE(QueryCloseDocumentWindows());
    EXPECT_TRUE(DestroyDocumentWindows());
    // Nothing to compare here: the call just has to return with no document area present.
    SendToDocumentWindows(WM_USER, 0, 0);
    RecordingUnit& doc = NewUnit(kTypeBitmapWindow, "doc");
    EXPECT_EQ(Open(doc), nullptr);  // no document area to open it in
    EXPECT_TRUE(WindowRegistry::Windows().empty());
}

namespace {

// A window procedure is a plain function and cannot capture a local, so the recorded values are
// kept at namespace level and cleared before use.
std::vector<uintptr_t> g_sent;
intptr_t WparamRecorder(CPlatformWindow*, uint32_t message, uintptr_t wparam, intptr_t) {
    if (message == WM_USER) g_sent.push_back(wparam);
    return 0;
}

}  // namespace

TEST_F(WindowRegistryTest, DocumentWindowsAreAskedInTurnUntilOneRefuses) {
    RecordingUnit& a = NewUnit(kTypeBitmapWindow, "a");
    RecordingUnit& b = NewUnit(kTypeBitmapWindow, "b");
    RecordingUnit& c = NewUnit(kTypeBitmapWindow, "c");
    Open(a);
    Open(b);
    Open(c);
    b.agreesToClose = false;
    // The windows are asked in the order they were opened, not front to back: a agrees, b refuses,
    // and c is never asked.
    EXPECT_FALSE(QueryCloseDocumentWindows());
    EXPECT_EQ(a.queries, 1);
    EXPECT_EQ(b.queries, 1);
    EXPECT_EQ(c.queries, 0);

    CWindowCreate create;
    // A bare child of the area with no unit behind it: the message below goes to the area's child
    // windows, not just to registered units.
    create.style = WS_CHILD;
    create.parent = area;
    create.procedure = &WparamRecorder;
    create.box = CWindowBox{0, 0, 10, 10};
    ASSERT_NE(CreateMessageWindow(create), nullptr);
    g_sent.clear();
    SendToDocumentWindows(WM_USER, 0x12345, 0);
    // The low 16 bits of wparam arrive: 0x12345 becomes 0x2345.
    EXPECT_EQ(g_sent, std::vector<uintptr_t>{0x2345});

    // Destroying does not ask: b still refuses to close, yet its window goes, and so does the one
    // without a unit.
    EXPECT_TRUE(DestroyDocumentWindows());
    EXPECT_TRUE(GetChildWindows(area).empty());
    EXPECT_TRUE(WindowRegistry::Windows().empty());
}
