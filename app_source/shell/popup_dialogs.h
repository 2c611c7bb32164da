// Dialogs that show a page in a window of their own: modal dialogs (the caller waits while the loop
// runs inside), the one modeless dialog and the dialogs without caption. A page reads what it was
// given as dialogArguments and answers with window.returnValue.
#pragma once

#include <cstdint>
#include <string>

#include "shell/html_window.h"

class CUnit;

// The popup's kinds: what it is and where it is in its life.
enum class PopupStage : int32_t { kNew = 0, kMenu = 1, kModeless = 2, kProgress = 3, kModal = 4, kClosing = 5, kDestroyed = 6 };

class COrvoPopupWindow : public CHTMLWindow {
public:
    COrvoPopupWindow();
    ~COrvoPopupWindow() override;
    COrvoPopupWindow(const COrvoPopupWindow&) = delete;
    COrvoPopupWindow& operator=(const COrvoPopupWindow&) = delete;

    PopupStage Stage() const { return stage_; }
    void SetStage(PopupStage stage) { stage_ = stage; }
    // Makes the dialog's window for the page file; false (no window) when the page cannot be loaded.
    bool CreateDialog(const char* page, PopupStage stage, bool captioned);
    // Runs the loop until the dialog closes, its window goes or the program quits; the return value
    // (held by the popup, no reference for the caller).
    CUnit* RunModal();
    // Keeps a copy of the value as the dialog's answer (the last one wins).
    void SetReturnUnit(CUnit* value);
    CUnit* ReturnUnit() const { return returnValue_; }
    // Sets the page script's dialogArguments (null: the null unit).
    void SetArguments(CUnit* arguments);

private:
    PopupStage stage_ = PopupStage::kNew;
    CUnit* returnValue_ = nullptr;
};

// The page as a modal dialog with the arguments; a new reference to its answer (the null unit when
// it gave none).
CUnit* ShowModalDialog(const char* page, CUnit* arguments);
// The page as a modal dialog without caption and without arguments.
void ShowVanillaDialog(const char* page);
// The page as the one modeless dialog (an open one closes first); its window, or null.
CPlatformWindow* ShowModelessDialog(const char* page, CUnit* arguments);
CPlatformWindow* CurrentModalDialogWindow();
CPlatformWindow* CurrentModelessDialogWindow();
intptr_t PopupWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
