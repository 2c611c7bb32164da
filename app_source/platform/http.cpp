/*
 * Runs one blocking HTTP or HTTPS transfer per call, through a libcurl loaded at run time.
 * HttpTransfer checks the scheme, fetches the function table from Curl, sets up a fresh easy
 * handle and performs it. While that runs, libcurl calls OnHeader, OnBody and OnProgress, which
 * share one Transfer on HttpTransfer's stack and note in its flags why they ended the transfer.
 * Afterwards those flags, the curl code and the HTTP status together decide the outcome. The time
 * limit and CA file are process-wide and read during setup, so a change reaches later transfers
 * only.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

// Guards g_caFile; the time limit is atomic and needs no lock.
std::mutex g_settingsLock;
std::string g_caFile;
std::atomic<long> g_timeLimitMs{kHttpTimeLimitMs};

// The libcurl functions in use. libcurl and what it brings (the TLS, Kerberos and LDAP libraries) are
// loaded with the first transfer, so a process that never loads a URL does not hold them.
struct CurlApi {
    // decltype takes only the types from curl.h, so nothing here makes the program link against
    // libcurl. Pointers may be null whenever failure is set.
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) init = nullptr;
    decltype(&curl_easy_setopt) setopt = nullptr;
    decltype(&curl_easy_getinfo) getinfo = nullptr;
    decltype(&curl_easy_perform) perform = nullptr;
    decltype(&curl_easy_strerror) describe = nullptr;
    decltype(&curl_easy_cleanup) cleanup = nullptr;
    decltype(&curl_slist_append) listAppend = nullptr;
    decltype(&curl_slist_free_all) listFree = nullptr;
    std::string failure;  // why transfers cannot run; "" when they can
};

constexpr const char kCurlLibrary[] = "libcurl.so.4";

// Looks up one symbol and reports whether it exists. The chain of calls in Curl stops at the first
// missing name, leaving the later pointers null.
template <class F>
bool Bind(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

// The static initializer runs once, even with several threads arriving together. A failed load is
// kept too: every later transfer gets the same failure text without a new attempt.
const CurlApi& Curl() {
    static const CurlApi api = [] {
        CurlApi a;
        // RTLD_NOW resolves the library's symbols here, so an unresolved one shows up as a load
        // failure instead of in the middle of a transfer.
        void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            a.failure = std::string("the HTTP library ") + kCurlLibrary + " cannot be loaded: " +
                        (why != nullptr ? why : "unknown error");
            return a;
        }
        bool bound = Bind(library, "curl_global_init", a.globalInit) && Bind(library, "curl_easy_init", a.init) &&
                     Bind(library, "curl_easy_setopt", a.setopt) && Bind(library, "curl_easy_getinfo", a.getinfo) &&
                     Bind(library, "curl_easy_perform", a.perform) &&
                     Bind(library, "curl_easy_strerror", a.describe) &&
                     Bind(library, "curl_easy_cleanup", a.cleanup) &&
                     Bind(library, "curl_slist_append", a.listAppend) &&
                     Bind(library, "curl_slist_free_all", a.listFree);
        if (!bound) {
            a.failure = std::string("the HTTP library ") + kCurlLibrary + " lacks a function this program uses";
            return a;
        }
        // Must come before any easy handle is made; inside the static initializer it runs once,
        // before any caller sees the table.
        a.globalInit(CURL_GLOBAL_DEFAULT);
        return a;
    }();
    return api;
}

// State of one transfer, handed to the callbacks as their user pointer. It borrows the request and
// callbacks, which works because HttpTransfer does not return until the transfer is over.
// HttpTransfer fills the first two members by position, so their order matters.
struct Transfer {
    const HttpRequest* request;
    const HttpCallbacks* callbacks;
    bool opened = false;
    bool stoppedByReader = false;
    bool tooLong = false;    // the body passed the request's longest
    bool badStatus = false;  // the final reply's status is outside 200-299
    int64_t bodyBytes = 0;
    CURL* curl = nullptr;
};

bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

// Reports the start of a good reply at most once, with the announced length or -1 when unknown.
// The flag is set even without a callback, because FailureOf reads it.
void Open(Transfer& t) {
    if (t.opened) return;
    t.opened = true;
    if (!t.callbacks->opened) return;
    curl_off_t length = -1;
    if (Curl().getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    t.callbacks->opened(static_cast<int64_t>(length));
}

// libcurl calls this once per header line; returning a count other than n ends the transfer with
// CURLE_WRITE_ERROR. With a 302 followed by a 200, the first empty line returns early and the
// second opens the transfer.
size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The empty line that ends the headers of a reply (redirects and 1xx replies come first and are
    // not opened; nor is a failed final reply, whose body is never delivered).
    if (n <= 2 && (n == 0 || bytes[0] == '\r' || bytes[0] == '\n')) {
        long status = 0;
        Curl().getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        if (!IsSuccessStatus(status)) return n;
        // An unannounced length stays -1 and passes this test; OnBody then counts the bytes as
        // they come. With a longestBody of 1000, an announced 1000 passes and 1001 is refused. A
        // negative longestBody means no limit.
        curl_off_t length = -1;
        if (t.request->longestBody >= 0 &&
            Curl().getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > t.request->longestBody) {
            // Announced longer than it may be: refused before a byte of it is read.
            t.tooLong = true;
            return 0;
        }
        Open(t);
    }
    return n;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    long status = 0;
    Curl().getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!IsSuccessStatus(status)) {
        // The body of an error reply (a 404 page, say) is not the data asked for: nothing is read.
        t.badStatus = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Does nothing if OnHeader has already opened the transfer; it keeps the opened callback ahead
    // of the first received one.
    Open(t);
    if (t.request->stop != nullptr && t.request->stop->load()) return CURL_WRITEFUNC_ERROR;
    // Counted before delivery, so the reader never gets more than longestBody bytes. With a limit
    // of 1000 and 900 delivered, a block of 200 makes 1100 and is dropped whole.
    t.bodyBytes += static_cast<int64_t>(n);
    if (t.request->longestBody >= 0 && t.bodyBytes > t.request->longestBody) {
        t.tooLong = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (t.callbacks->received && !t.callbacks->received(bytes, n)) {
        t.stoppedByReader = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

// libcurl also calls this while no data flows, so a stop request is noticed during connecting or
// waiting. A nonzero result ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Transfer& t = *static_cast<Transfer*>(user);
    return t.request->stop != nullptr && t.request->stop->load() ? 1 : 0;
}

// The kind of failure of a transfer that curl ended with code.
HttpFailure FailureOf(CURLcode code, const Transfer& t) {
    // Tested first: an overlong body also ends as CURLE_WRITE_ERROR, and would count as stopped if
    // the stop flag were raised meanwhile.
    if (t.tooLong) return HttpFailure::kRead;
    const bool stopped = (t.request->stop != nullptr && t.request->stop->load()) || t.stoppedByReader;
    if (code == CURLE_ABORTED_BY_CALLBACK || (code == CURLE_WRITE_ERROR && stopped)) return HttpFailure::kStopped;
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpFailure::kRefused;
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            // The same code can strike at either stage: a timeout before the reply was opened is a
            // connection failure, one after it a read failure.
            return t.opened ? HttpFailure::kRead : HttpFailure::kConnect;
        case CURLE_SEND_ERROR:
            return HttpFailure::kSend;
        default:
            return stopped ? HttpFailure::kStopped : HttpFailure::kRead;
    }
}

bool SchemeAllowed(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return scheme == "http" || scheme == "https";
}

}  // namespace

HttpOutcome HttpTransfer(const HttpRequest& request, const HttpCallbacks& callbacks) {
    HttpOutcome outcome;
    if (!SchemeAllowed(request.url)) {
        outcome.failure = HttpFailure::kRefused;
        outcome.detail = "only http and https URLs are loaded";
        return outcome;
    }
    // Comes after the scheme check, so a refused URL does not cause libcurl to be loaded.
    const CurlApi& api = Curl();
    if (!api.failure.empty()) {
        outcome.failure = HttpFailure::kConnect;
        outcome.detail = api.failure;
        return outcome;
    }
    CURL* curl = api.init();
    if (curl == nullptr) {
        outcome.failure = HttpFailure::kConnect;
        outcome.detail = "the HTTP client could not start";
        return outcome;
    }
    Transfer t{&request, &callbacks};
    t.curl = curl;
    // setopt is variadic and called through a pointer, so numbers must already have the exact type
    // libcurl reads, hence the L suffixes and curl_off_t casts. String options such as this one
    // are copied by libcurl; CURLOPT_POSTFIELDS is not.
    api.setopt(curl, CURLOPT_URL, request.url.c_str());
    api.setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // SchemeAllowed sees only the first URL; this holds redirects to the same two schemes. A
    // redirect elsewhere ends as CURLE_UNSUPPORTED_PROTOCOL, which FailureOf maps to kRefused.
    api.setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api.setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a process with
    // several threads.
    api.setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Large reads: fewer calls per megabyte of a big body.
    api.setopt(curl, CURLOPT_BUFFERSIZE, 100L * 1024);
    api.setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    api.setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that sends nothing for a minute has broken the connection; one that sends, however
    // slowly, is cut off at the time limit.
    api.setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    api.setopt(curl, CURLOPT_TIMEOUT_MS, g_timeLimitMs.load());
    if (!request.userAgent.empty()) api.setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        if (!g_caFile.empty()) api.setopt(curl, CURLOPT_CAINFO, g_caFile.c_str());
    }
    curl_slist* headers = api.listAppend(nullptr, "Accept: */*");
    if (request.post && !request.contentType.empty())
        headers = api.listAppend(headers, ("Content-Type: " + request.contentType).c_str());
    size_t start = 0;
    // Splits at each CR or LF and skips empty pieces. "A: 1\r\nB: 2" gives "A: 1" from 0 to 4, an
    // empty piece at 5, then "B: 2" from 6 to 10.
    while (start < request.extraHeaders.size()) {
        size_t end = request.extraHeaders.find_first_of("\r\n", start);
        if (end == std::string::npos) end = request.extraHeaders.size();
        if (end > start) headers = api.listAppend(headers, request.extraHeaders.substr(start, end - start).c_str());
        start = end + 1;
    }
    api.setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (request.post) {
        api.setopt(curl, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes; libcurl would otherwise measure it
        // with strlen.
        api.setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        api.setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        api.setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    api.setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    api.setopt(curl, CURLOPT_HEADERDATA, &t);
    api.setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    api.setopt(curl, CURLOPT_WRITEDATA, &t);
    // Without this libcurl never calls OnProgress.
    api.setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    api.setopt(curl, CURLOPT_XFERINFODATA, &t);
    char errorText[CURL_ERROR_SIZE] = {0};
    api.setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = api.perform(curl);
    api.getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
    if (code == CURLE_OK && IsSuccessStatus(outcome.status)) {
        Open(t);
    } else if ((code == CURLE_OK || t.badStatus) && !t.tooLong) {
        outcome.failure = HttpFailure::kStatus;
        outcome.detail = "HTTP status " + std::to_string(outcome.status);
    } else {
        outcome.detail = errorText[0] != 0 ? errorText : api.describe(code);
        outcome.failure = FailureOf(code, t);
    }
    // libcurl uses the list without copying it, so it can be freed only once the transfer is done.
    api.listFree(headers);
    api.cleanup(curl);
    return outcome;
}

std::string HttpUrlForMessages(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t hostStart = scheme + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    const size_t at = url.rfind('@', hostEnd);
    if (at == std::string::npos || at < hostStart) return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

// Zero or a negative value restores the default limit.
void SetHttpTimeLimit(long milliseconds) { g_timeLimitMs = milliseconds > 0 ? milliseconds : kHttpTimeLimitMs; }

// Null or an empty path returns to libcurl's default certificates, since HttpTransfer then leaves
// CURLOPT_CAINFO unset.
void SetHttpCaFile(const char* path) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_caFile = path != nullptr ? path : "";
}
