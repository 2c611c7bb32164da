// Records what the error output shows while it lives, so that tests can assert exact messages.
// Reports go to message boxes (no results window is installed) and the sink answers every box.
// The error count is reset on construction, so earlier tests cannot push a test past the error limit.
#pragma once

#include <string>
#include <vector>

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
    std::vector<Box> boxes_;
    class ErrorOutputHost* savedHost_;
};
