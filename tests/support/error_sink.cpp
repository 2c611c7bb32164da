/*
 * Catches error boxes and message boxes and answers them at once, so a test never waits for a
 * user. Both routes end in Answer: the message box hook hands it the sink as user data, while the
 * error box sink has no such parameter and finds it through g_current. Reports are then read back
 * by filtering the recorded boxes on their title.
 */
#include "support/error_sink.h"

#include "orvo_core_error/orvo_core_error.h"
#include "platform/message_box.h"

namespace {
// The live sink: the error output's box sink is a plain function.
ErrorSink* g_current = nullptr;
}  // namespace

ErrorSink::ErrorSink() : savedHost_(GetErrorOutputHost()), savedBoxSink_(GetErrorBoxSink()) {
    g_current = this;
    SetErrorOutputHost(nullptr);
    SetErrorBoxSink(&ErrorSink::AnswerError);
    SetMessageBoxHook(&ErrorSink::Answer, this);
    ResetErrorCount(false);
}

ErrorSink::~ErrorSink() {
    g_current = nullptr;
    SetMessageBoxHook(nullptr, nullptr);
    SetErrorBoxSink(savedBoxSink_);
    SetErrorOutputHost(savedHost_);
}

// Once the sink has ended (an inner one ended inside an outer), boxes are the platform's again.
int ErrorSink::AnswerError(void* owner, const char* text, const char* title, uint32_t flags) {
    if (g_current == nullptr) return ShowMessageBox(owner, text, title, flags);
    return Answer(text, title, flags, g_current);
}

int ErrorSink::Answer(const char* text, const char* title, unsigned flags, void* user) {
    // Box holds strings, so title and text are copied and outlive the caller's buffers.
    static_cast<ErrorSink*>(user)->boxes_.push_back(Box{title, text});
    switch (flags & kMbButtonMask) {
        case kMbYesNo:
        case kMbYesNoCancel:
            return kIdYes;
        default:
            return kIdOk;
    }
}

std::vector<std::string> ErrorSink::Texts() const {
    std::vector<std::string> texts;
    for (const Box& b : boxes_) {
        if (b.title == "Error") texts.push_back(b.text);
    }
    return texts;
}

std::string ErrorSink::Last() const {
    // Searching from the end passes over later boxes with other titles, such as a question asked
    // after the error.
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        if (it->title == "Error") return it->text;
    }
    return std::string();
}
