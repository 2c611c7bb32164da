// Page dialogs: a modal dialog runs the loop until it is closed and answers the page's last
// returnValue; its page sees null dialogArguments when given none; Escape closes a modal dialog but
// reaches a modeless dialog's page; a second modeless dialog replaces the first; a remembered dialog
// comes back where it was moved; no dialog is larger than the desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "page/html.h"
#include "page/page_test_support.h"
#include "platform/files.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "shell/main_loop.h"
#include "shell/popup_dialogs.h"
#include "shell/registry_values.h"
#include "shell/shell_hosts.h"
#include "shell/window_registry.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "values/value_units.h"

namespace {

// What the idle step does while a modal dialog runs: the person's key or nothing.
uint32_t g_keyToSend = 0;
CWindowBox g_moveTo{0, 0, 0, 0};

void ActOnDialog() {
    CPlatformWindow* dialog = CurrentModalDialogWindow();
    if (dialog == nullptr) return;
    if (g_moveTo.width > 0) {
        SetWindowOuterBox(dialog, g_moveTo);
        g_moveTo = CWindowBox{0, 0, 0, 0};
    }
    if (g_keyToSend != 0) PostWindowMessage(dialog, WM_KEYDOWN, g_keyToSend, 0);
}

class Dialogs : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        page_test::InitPageEngine();
        folder = TestTempDir() + "/dialogs";
        const std::string pages = folder + "/faces/common/";
        PutFile(pages + "answer.html", "<body><let value='window.returnValue(dialogArguments == null ? \"null\" : dialogArguments)'>x");
        PutFile(pages + "twice.html", "<body><let value='window.returnValue(\"a\"), window.returnValue(\"b\")'>x");
        PutFile(pages + "remember.html", "<body remember width=200 height=100>remembered");
        PutFile(pages + "wide.html", "<body width=5000 height=100>wide");
        PutFile(pages + "plain.html", "<body width=200 height=100>plain");
        SetProgramFolder(folder.c_str());
        ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
        RegisterWindowClasses();
        InstallShellHosts();
        ResetMainLoop();
        WindowRegistry::Reset();
        SetIdleSleep([](int32_t) {});
        AddIdleCallback(&ActOnDialog);
        g_keyToSend = VK_ESCAPE;
    }
    void TearDown() override {
        ResetMainLoop();
        SetIdleSleep(nullptr);
        QuitWindowSystem();
        SetPageHost(nullptr);
        SetErrorOutputHost(nullptr);
        SetProgramFolder(nullptr);
    }
    std::string Answer(const char* page, CUnit* arguments) {
        CUnit* answer = ShowModalDialog(page, arguments);
        std::string text = answer != nullptr ? answer->AsText(nullptr) : "(none)";
        ReleaseReference(answer);
        return text;
    }
    std::string folder;
};

}  // namespace

TEST_F(Dialogs, ModalDialogsAnswerTheirPagesLastReturnValueAfterEscape) {
    struct Case {
        const char* page;
        CUnit* arguments;
        const char* answer;
    } cases[] = {
        {"answer.html", nullptr, "null"},
        {"answer.html", NewNumberUnit(5), "5"},
        {"twice.html", nullptr, "b"},
    };
    for (const Case& c : cases) {
        if (c.arguments != nullptr) AddReference(c.arguments);
        EXPECT_EQ(Answer(c.page, c.arguments), c.answer) << c.page;
        ReleaseReference(c.arguments);
        EXPECT_EQ(CurrentModalDialogWindow(), nullptr);
    }
    // A page that cannot be loaded makes no window and answers null.
    ErrorSink sink;
    EXPECT_EQ(Answer("missing.html", nullptr), "null");
    EXPECT_EQ(sink.Last(), "Cannot find file: face:missing.html");
}

TEST_F(Dialogs, EscapeReachesAModelessPageAndASecondModelessReplacesTheFirst) {
    CPlatformWindow* first = ShowModelessDialog("plain.html", nullptr);
    ASSERT_NE(first, nullptr);
    SendWindowMessage(first, WM_KEYDOWN, VK_ESCAPE, 0);
    PumpMessages();
    EXPECT_TRUE(IsLiveWindow(first));
    CPlatformWindow* second = ShowModelessDialog("remember.html", nullptr);
    ASSERT_NE(second, nullptr);
    // (The new window may take the old one's place in memory: its title tells them apart.)
    EXPECT_FALSE(IsLiveWindow(first) && std::string(GetWindowTitle(first)) == "plain.html");
    EXPECT_EQ(CurrentModelessDialogWindow(), second);
    SendWindowMessage(second, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsLiveWindow(second));
    EXPECT_EQ(CurrentModelessDialogWindow(), nullptr);
}

TEST_F(Dialogs, ARememberedDialogComesBackWhereItWasAndNoneIsLargerThanTheDesktop) {
    g_moveTo = CWindowBox{33, 44, 200, 100};
    Answer("remember.html", nullptr);
    CRect saved{};
    ReadWindowRect(&saved, "Dialogs", "remember.html", CRect{-1, -1, -1, -1});
    EXPECT_EQ(saved.left, 33);
    EXPECT_EQ(saved.top, 44);
    // Opened again, it is there before anything moves it.
    g_keyToSend = 0;
    CWindowBox seen{0, 0, 0, 0};
    static CWindowBox* seenAt = &seen;
    AddIdleCallback([] {
        if (CPlatformWindow* d = CurrentModalDialogWindow()) {
            *seenAt = GetWindowOuterBox(d);
            PostWindowMessage(d, WM_CLOSE, 0, 0);
        }
    });
    Answer("remember.html", nullptr);
    EXPECT_EQ(seen.x, 33);
    EXPECT_EQ(seen.y, 44);
    CWindowBox desktop{0, 0, 0, 0};
    ASSERT_TRUE(DisplayUsableBox(nullptr, &desktop));
    Answer("wide.html", nullptr);
    EXPECT_LE(seen.width, desktop.width);
    EXPECT_GT(seen.width, 0);
}

TEST_F(Dialogs, AModalDialogDisablesTheOtherWindowsUntilItCloses) {
    // Another top-level window that counts the input it hears.
    static std::vector<uint32_t> heard;
    heard.clear();
    CWindowCreate c;
    c.style = WS_VISIBLE;
    c.box = CWindowBox{0, 0, 300, 200};
    c.procedure = [](CPlatformWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) -> intptr_t {
        if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN || message == WM_CHAR || message == WM_MOUSEWHEEL ||
            message == WM_CLOSE)
            heard.push_back(message);
        return DefaultWindowProcedure(w, message, wparam, lparam);
    };
    static CPlatformWindow* other = nullptr;
    other = CreateMessageWindow(c);
    ASSERT_NE(other, nullptr);
    // While the dialog is up, a click, a key, a typed character and a wheel notch go to the other
    // window; then the dialog gets its Escape.
    g_keyToSend = 0;
    AddIdleCallback([] {
        CPlatformWindow* dialog = CurrentModalDialogWindow();
        if (dialog == nullptr) return;
        PostWindowMessage(other, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(10, 10));
        PostWindowMessage(other, WM_KEYDOWN, 'A', 0);
        PostWindowMessage(other, WM_CHAR, 'a', 0);
        PostWindowMessage(other, WM_MOUSEWHEEL, uintptr_t(120) << 16, 0);
        PostWindowMessage(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(Answer("plain.html", nullptr), "null");
    EXPECT_TRUE(heard.empty()) << heard.size();
    // With the dialog gone the window hears its input again.
    PostWindowMessage(other, WM_KEYDOWN, 'A', 0);
    PumpMessages();
    EXPECT_EQ(heard, std::vector<uint32_t>{WM_KEYDOWN});
    DestroyMessageWindow(other);
}
