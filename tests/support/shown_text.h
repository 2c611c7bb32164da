// A results window that keeps everything appended to it: trace output and reports alike. Tests install
// it with SetErrorOutputHost and read back what a run showed.
#pragma once

#include <string>

#include "orvo_core_error/orvo_core_error.h"

class ShownText : public ErrorOutputHost {
public:
    std::string text;
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char* message) override { text += message; }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
};
