#include "support/error_sink.h"

#include "orvo_core_error/orvo_core_error.h"
#include "platform/message_box.h"

ErrorSink::ErrorSink() : savedHost_(GetErrorOutputHost()) {
    SetErrorOutputHost(nullptr);
    SetMessageBoxHook(&ErrorSink::Answer, this);
    ResetErrorCount(false);
}

ErrorSink::~ErrorSink() {
    SetMessageBoxHook(nullptr, nullptr);
    SetErrorOutputHost(savedHost_);
}

int ErrorSink::Answer(const char* text, const char* title, unsigned flags, void* user) {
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
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        if (it->title == "Error") return it->text;
    }
    return std::string();
}
