// The results window: the tool window of the document area where errors, messages and the output of
// outside compilers appear, as page text appended to its page. The error output reaches it through
// the host installed by InstallResultWindowHost.
#pragma once

#include "shell/html_window.h"

constexpr int32_t kTypeResultWindow = 905;

class CResultWindow : public CHTMLWindow {
public:
    CResultWindow();
    bool Create() override;
    void OnWindowDestroyed() override;
    // Appends page source and queues one reparse of the window (merged with others of the same step).
    void AppendMessage(const char* text);
    void Clear();
};

// The current results window, or null.
CResultWindow* CurrentResultWindow();
// Shows the results window without activating it, making it first; null when no window can be made.
CResultWindow* ShowResultWindow();
void ClearResultWindow();
void InstallResultWindowHost();
