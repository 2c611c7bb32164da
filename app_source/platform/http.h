// HTTP and HTTPS transfers over libcurl, loaded with the first transfer (a failure to load it fails the
// transfer with the reason): one blocking request per call, on whatever thread calls it.
// Only http and https are spoken (redirects included); certificates are checked; a body shorter than
// its Content-Length or a broken connection is a failure, never a complete reply.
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
};

struct HttpCallbacks {
    // Once, when the reply's headers are in: the Content-Length (-1 when absent).
    std::function<void(int64_t contentLength)> opened;
    // Each piece of the body as it arrives; false stops the transfer (it then fails).
    std::function<bool(const char* bytes, size_t count)> received;
};

enum class HttpFailure { kNone, kConnect, kSend, kRead, kRefused, kStopped };

struct HttpOutcome {
    HttpFailure failure = HttpFailure::kNone;
    long status = 0;     // the HTTP status of the last reply
    std::string detail;  // libcurl's description of a failure
};

// Runs the request. Refuses ("kRefused") any URL whose scheme is not http or https.
HttpOutcome HttpTransfer(const HttpRequest& request, const HttpCallbacks& callbacks);

// The URL without user name and password, for messages.
std::string HttpUrlForMessages(const std::string& url);

// The certificate authorities trusted instead of the system's (a PEM file; "" for the system's). Tests
// use it for their own authority.
void SetHttpCaFile(const char* path);
