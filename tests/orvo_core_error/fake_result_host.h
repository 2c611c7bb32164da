// A results window stand-in that records what the error output asks of the user interface.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvo_core_error/orvo_core_error.h"

class FakeResultHost : public ErrorOutputHost {
public:
    FakeResultHost() : saved_(GetErrorOutputHost()) { SetErrorOutputHost(this); }
    ~FakeResultHost() override { SetErrorOutputHost(saved_); }

    CResultWindow* ShowResultWindow() override {
        ++shows;
        return hasWindow ? window() : nullptr;
    }
    void AppendMessage(CResultWindow* w, const char* text) override {
        EXPECT_EQ(w, window());
        page += text;
        // A report made while a report is written must be dropped by the output.
        if (reenter) ReportError("nested");
        if (reenterOutput) OutputMessage("nested output");
    }
    void ActivateWindow(CResultWindow* w, bool restore) override {
        EXPECT_EQ(w, window());
        EXPECT_TRUE(restore);
        ++activations;
    }
    void RaiseWindow(CResultWindow*) override { ++raises; }
    void RefreshResultWindow() override {
        page.clear();
        ++refreshes;
    }
    void* GetMainWindowHandle() override { return nullptr; }

    static CResultWindow* window() { return reinterpret_cast<CResultWindow*>(&windowTag); }

    bool hasWindow = true;
    bool reenter = false;
    bool reenterOutput = false;
    std::string page;
    int shows = 0, activations = 0, raises = 0, refreshes = 0;

private:
    static inline int windowTag = 0;
    ErrorOutputHost* saved_;
};
