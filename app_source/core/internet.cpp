/*
 * Runs GET and POST requests through HttpTransfer, shows failures as messages, and decodes
 * name=value text. HttpGet and HttpPost share Fetch, which appends the reply to a string as its
 * bytes arrive and takes them off again on failure. HttpGet hands over the caller's text as that
 * string. HttpPost collects into a separate one, because its text is the request body and must
 * survive a failure.
 */
#include "core/internet.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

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
    // snprintf returns the length the whole text would have had, or a negative number on error.
    // The size is therefore limited to what fitted before the closing zero, and an error gives an
    // empty message.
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
            // sendFailure serves as a printf format and may hold at most one %s. The wording for
            // GET holds none, and the URL is then ignored.
            Say(sendFailure, url);
            return;
        case HttpFailure::kRead:
        case HttpFailure::kStopped:
        case HttpFailure::kStatus:
            Say("Error reading url '%s'", url);
            return;
    }
}

// Runs the request and appends the reply to `reply`, which may grow to the longest text there is;
// a failure leaves `reply` as it was.
bool Fetch(const CString& body, const char* url, bool post, const char* headers, CString& reply) {
    HttpRequest request;
    request.url = url != nullptr ? url : "";
    request.post = post;
    if (post) {
        request.body.assign(body.data != nullptr ? body.data : "", static_cast<size_t>(body.length));
        request.contentType = "application/x-www-form-urlencoded";
    }
    request.userAgent = ProductName();
    if (headers != nullptr) request.extraHeaders = headers;
    const int32_t kept = reply.length;
    // The text already held counts towards the longest text, so the reply may only use the room
    // that is left.
    request.longestBody = static_cast<int64_t>(MaxTextLength()) - kept;
    HttpCallbacks callbacks;
    callbacks.received = [&reply](const char* bytes, size_t count) {
        reply.AppendBytes(static_cast<int32_t>(count), bytes);
        return true;
    };
    const HttpOutcome outcome = HttpTransfer(request, callbacks);
    ReportFailure(outcome, request.url, post ? "Cannot post to %s" : "Problem sending http request");
    if (outcome.failure == HttpFailure::kNone) return true;
    // Part of the reply may have arrived before the failure; this cuts the text back to its length
    // at the start.
    reply.Truncate(kept);
    return false;
}

// One name or value from p up to "=", "&", ";" or the end, decoded; p is left on the stop.
void ScanPart(const char*& p, CString& out) {
    std::string part;
    while (*p != 0 && *p != '=' && *p != '&' && *p != ';') {
        if (*p == '+') {
            part += ' ';
            ++p;
        } else if (*p == '%') {
            // A character that is no digit ends the number early: "%4z" gives the byte 0x04. The
            // closing zero is no digit either, so the digit loop never reads past it.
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
    CString reply;
    if (!Fetch(text, url, true, nullptr, reply)) return false;
    // The reply's block becomes the text's: a long reply is not copied.
    std::swap(text.data, reply.data);
    // Length and capacity describe the block in data, so all three must change places together.
    // The old block goes with reply.
    std::swap(text.length, reply.length);
    std::swap(text.capacity, reply.capacity);
    return true;
}

bool HttpGet(CString& text, const char* url, const char* headers) { return Fetch(text, url, false, headers, text); }

void DecodeUrlVariables(CStringList& names, CStringList& values, const char* text) {
    if (text == nullptr) return;
    const char* p = text;
    for (;;) {
        CString name;
        ScanPart(p, name);
        // A name without "=" is added to neither list, which keeps the two matched index by index:
        // "a=1&b&c=3" gives the names a, c and the values 1, 3.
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

std::string PercentEncodePath(const std::string& path) { return PercentEncode(path, "-._~/"); }
