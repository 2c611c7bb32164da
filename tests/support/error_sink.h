// Records what the error output shows while it lives, so that tests can assert exact messages.
// The sink is the error output's box sink (no results window is installed, so every report becomes a
// box) and also takes over the platform's message boxes (questions of other code); it answers every
// box, records it, and puts the previous sinks back when it ends.
// The error count is reset on construction, so earlier tests cannot push a test past the error limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvo_core_error/orvo_core_error.h"

class ErrorSink {
public:
    struct Box {
        std::string title;
        std::string text;
    };

    ErrorSink();
    ~ErrorSink();
    ErrorSink(const ErrorSink&) = delete;
    ErrorSink& operator=(const ErrorSink&) = delete;

    // Every box shown, in order.
    const std::vector<Box>& Boxes() const { return boxes_; }
    // The texts of the boxes titled "Error" (the reported errors), in order.
    std::vector<std::string> Texts() const;
    // The text of the last "Error" box, or empty when none.
    std::string Last() const;
    bool Empty() const { return boxes_.empty(); }
    void Clear() { boxes_.clear(); }

private:
    static int Answer(const char* text, const char* title, unsigned flags, void* user);
    static int AnswerError(void* owner, const char* text, const char* title, uint32_t flags);
    std::vector<Box> boxes_;
    class ErrorOutputHost* savedHost_;
    ErrorBoxSink savedBoxSink_;
};
