// HTTP and HTTPS transfers over libcurl, loaded with the first transfer (a failure to load it fails the
// transfer with the reason): one blocking request per call, on whatever thread calls it.
// Only http and https are spoken (redirects included); certificates are checked; a body shorter than
// its Content-Length or a broken connection is a failure, never a complete reply. A final reply whose
// status is outside 200-299 is a failure (kStatus) and its body is not delivered. Every transfer ends
// within the time limit (SetHttpTimeLimit), and a body longer than the request allows fails as soon as
// its length is announced or reached.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct HttpRequest {
    std::string url;
    bool post = false;
    std::string body;         // sent with a POST
    std::string contentType;  // the Content-Type header of a POST ("" for none)
    std::string userAgent;
    std::string extraHeaders;  // further header lines separated by CR LF ("" for none)
    // Polled while the transfer runs; when it becomes true the transfer stops and fails.
    const std::atomic<bool>* stop = nullptr;
    // The longest body taken; a longer one stops the transfer, which fails (kRead). -1: no limit.
    int64_t longestBody = -1;
};

struct HttpCallbacks {
    // Once, when the reply's headers are in: the Content-Length (-1 when absent).
    std::function<void(int64_t contentLength)> opened;
    // Each piece of the body as it arrives; false stops the transfer (it then fails).
    std::function<bool(const char* bytes, size_t count)> received;
};

// kStatus: the server answered with a status outside 200-299 (HttpOutcome::status).
enum class HttpFailure { kNone, kConnect, kSend, kRead, kRefused, kStopped, kStatus };

struct HttpOutcome {
    HttpFailure failure = HttpFailure::kNone;
    long status = 0;     // the HTTP status of the last reply
    std::string detail;  // libcurl's description of a failure
};

// Runs the request. Refuses ("kRefused") any URL whose scheme is not http or https.
HttpOutcome HttpTransfer(const HttpRequest& request, const HttpCallbacks& callbacks);

// The URL without user name and password, for messages.
std::string HttpUrlForMessages(const std::string& url);

// The time a whole transfer may take, from the start of the connection to the last byte: 300 seconds.
constexpr long kHttpTimeLimitMs = 300000;
// Changes that time for every later transfer (milliseconds; 0 or less restores kHttpTimeLimitMs). Tests
// use it to see the limit act without waiting minutes.
void SetHttpTimeLimit(long milliseconds);

// The certificate authorities trusted instead of the system's (a PEM file; "" for the system's). Tests
// use it for their own authority.
void SetHttpCaFile(const char* path);
