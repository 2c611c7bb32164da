#include "core/internet.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "core/number_text.h"
#include "core/process.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/http.h"

namespace {

void Say(const char* format, const std::string& url) {
    const std::string shown = HttpUrlForMessages(url);
    std::string message(shown.size() + 64, '\0');
    const int n = snprintf(message.data(), message.size(), format, shown.c_str());
    message.resize(n > 0 ? static_cast<size_t>(n) < message.size() ? static_cast<size_t>(n) : message.size() - 1 : 0);
    OutputMessage(message.c_str());
}

// The message of a failed transfer, as the program words it.
void ReportFailure(const HttpOutcome& outcome, const std::string& url, const char* sendFailure) {
    switch (outcome.failure) {
        case HttpFailure::kNone:
            return;
        case HttpFailure::kConnect:
        case HttpFailure::kRefused:
            Say("Cannot open url '%s'", url);
            return;
        case HttpFailure::kSend:
            Say(sendFailure, url);
            return;
        case HttpFailure::kRead:
        case HttpFailure::kStopped:
            Say("Error reading url '%s'", url);
            return;
    }
}

bool Fetch(CString& text, const char* url, bool post, const char* headers, std::string& reply) {
    HttpRequest request;
    request.url = url != nullptr ? url : "";
    request.post = post;
    if (post) {
        request.body.assign(text.data != nullptr ? text.data : "", static_cast<size_t>(text.length));
        request.contentType = "application/x-www-form-urlencoded";
    }
    request.userAgent = ProductName();
    if (headers != nullptr) request.extraHeaders = headers;
    HttpCallbacks callbacks;
    callbacks.received = [&reply](const char* bytes, size_t count) {
        reply.append(bytes, count);
        return true;
    };
    const HttpOutcome outcome = HttpTransfer(request, callbacks);
    ReportFailure(outcome, request.url, post ? "Cannot post to %s" : "Problem sending http request");
    return outcome.failure == HttpFailure::kNone;
}

// One name or value from p up to "=", "&", ";" or the end, decoded; p is left on the stop.
void ScanPart(const char*& p, CString& out) {
    std::string part;
    while (*p != 0 && *p != '=' && *p != '&' && *p != ';') {
        if (*p == '+') {
            part += ' ';
            ++p;
        } else if (*p == '%') {
            ++p;
            int value = 0;
            for (int i = 0; i < 2 && std::isxdigit(static_cast<unsigned char>(p[i])); ++i) value = value * 16 + HexDigitValue(p[i]);
            part += static_cast<char>(value);
            // The two characters after "%" are passed whatever they are.
            for (int i = 0; i < 2 && *p != 0; ++i) ++p;
        } else {
            part += *p++;
        }
    }
    out.AssignBytes(static_cast<int32_t>(part.size()), part.data());
}

}  // namespace

bool HttpPost(CString& text, const char* url) {
    std::string reply;
    if (!Fetch(text, url, true, nullptr, reply)) return false;
    text.AssignBytes(static_cast<int32_t>(reply.size()), reply.data());
    return true;
}

bool HttpGet(CString& text, const char* url, const char* headers) {
    std::string reply;
    if (!Fetch(text, url, false, headers, reply)) return false;
    text.AppendBytes(static_cast<int32_t>(reply.size()), reply.data());
    return true;
}

void DecodeUrlVariables(CStringList& names, CStringList& values, const char* text) {
    if (text == nullptr) return;
    const char* p = text;
    for (;;) {
        CString name;
        ScanPart(p, name);
        if (*p == '=') {
            ++p;
            CString value;
            ScanPart(p, value);
            names.Add(name.data);
            values.Add(value.data);
        }
        if (*p != '&' && *p != ';') return;
        ++p;
    }
}
