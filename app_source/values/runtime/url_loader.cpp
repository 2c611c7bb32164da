/*
 * Fetches a URL on a worker thread and turns the outcome into script properties and events on the
 * main thread; the request and form-variable objects say what to send. StartLoad copies what the
 * transfer needs out of the script units and starts RunTransfer, which posts notes to a mailbox
 * both threads share. IdleTick collects the notes, updates the loader and dispatches the events,
 * and after the final note joins the worker and drops the mailbox. state is 0 when a load may
 * start, 1 while one runs and -1 once a stop was asked for but the final note hasn't been handled.
 */
#include "values/runtime/url_loader.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/process.h"
#include "core/text_string.h"
#include "object/idle_objects.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "object/unit_messages.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/http.h"
#include "platform/memory.h"
#include "values/runtime/events.h"
#include "values/runtime/load_vars.h"
#include "values/value_units.h"

// What the worker tells the main thread, in order.
struct LoaderNote {
    // RunTransfer ends with one kComplete or kFailed and posts nothing after it; IdleTick relies
    // on that to join the worker without a long wait.
    enum Kind { kOpen, kProgress, kComplete, kFailed } kind;
    int64_t loaded = 0;
    int64_t total = 0;
    std::string text;  // the message of kFailed
    long httpStatus = 0;  // kFailed: the status of a reply outside 200-299, else 0
};

// Owned jointly by the loader and the worker, so it lasts as long as either uses it. The lock
// guards notes alone. The body needs none: the worker's writes come before it posts kComplete
// under the lock, and the main thread sees that note only after taking the same lock.
struct LoaderMailbox {
    std::mutex lock;
    std::vector<LoaderNote> notes;
    std::atomic<bool> stop{false};
    // The body as it arrives: only the worker writes it, and the main thread takes it once the worker
    // has posted kComplete (after which the worker no longer touches it).
    CString body;
    // The longest body taken (the text limit when the load started): a longer one fails.
    int64_t longest = 0;

    void Post(LoaderNote note) {
        std::lock_guard<std::mutex> hold(lock);
        notes.push_back(std::move(note));
    }
};

namespace {

constexpr int32_t kEveryMode = -1;
constexpr size_t kBlock = 4096;
// A body of this size or more asks for large pages.
constexpr int32_t kLargePageBody = 4 << 20;
// The largest Content-Length the body is sized for before its bytes arrive.
constexpr int64_t kTrustedLength = 512 << 20;

void RegisterURLVariablesMethods(CUnit* prototype);
void RegisterURLLoaderMethods(CUnit* prototype);

const CUnitClass kURLRequestClass = {
    kTypeURLRequest, "URLRequest", nullptr, nullptr, nullptr, "Object", 0, 1,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kURLVariablesClass = {
    kTypeURLVariables, "URLVariables", nullptr, nullptr, nullptr, "Object", 0, 1,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterURLVariablesMethods,
};
const CUnitClass kURLLoaderClass = {
    kTypeURLLoader, "URLLoader", nullptr, nullptr, nullptr, "Object", 0, 1,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterURLLoaderMethods,
};

std::string MessageWithUrl(const char* format, const std::string& url) {
    const std::string shown = HttpUrlForMessages(url);
    // The 64 extra bytes hold the fixed words of the format and the closing zero; a longer format
    // would be cut off by snprintf. A format without %s simply ignores the url.
    std::vector<char> buffer(shown.size() + 64);
    snprintf(buffer.data(), buffer.size(), format, shown.c_str());
    return buffer.data();
}

// The worker: moves the bytes and posts what happened; it touches no unit. The body grows by half at
// least (large blocks are resized by the system without copying) and is handed over whole, so each
// byte is copied once, however many progress notes it makes.
void RunTransfer(std::shared_ptr<LoaderMailbox> mailbox, HttpRequest request) {
    // Points into the mailbox, which this function's own shared pointer keeps alive until the
    // transfer returns.
    request.stop = &mailbox->stop;
    CString& body = mailbox->body;
    int64_t total = 0;
    int64_t reported = 0;
    HttpCallbacks callbacks;
    int32_t advised = 0;
    // Large pages for a large body: filling it page by page would cost a fault per 4096 bytes.
    auto advise = [&] {
        // Growing can move the body to a new block, so the advice is given again whenever the
        // capacity has changed, and not for appends that fit the block already advised.
        if (body.capacity == advised || body.capacity < kLargePageBody) return;
        advised = body.capacity;
        AdviseLargePages(body.data, static_cast<size_t>(body.capacity));
    };
    callbacks.opened = [&](int64_t length) {
        // Zero stands for a length the server didn't give.
        total = length > 0 ? length : 0;
        // Sized once from the length the server gives, as far as it is trusted; past that (or without
        // a length) the body grows as the bytes arrive.
        if (total > 0 && total <= mailbox->longest && total <= kTrustedLength && body.length == 0) {
            // SetLength makes the block and Truncate sets the length back to 0, so the first
            // append starts at the front. The cast can't overflow, as kTrustedLength fits an
            // int32_t.
            body.SetLength(static_cast<int32_t>(total));
            body.Truncate(0);
            advise();
        }
        mailbox->Post({LoaderNote::kOpen, 0, total, {}});
    };
    callbacks.received = [&](const char* bytes, size_t count) {
        body.AppendBytes(static_cast<int>(count), bytes);
        advise();
        // One note goes out for each full 4096 bytes, however the bytes are cut up on arrival: a
        // first piece of 10000 posts 4096 and 8192 and leaves 1808 for the next. The total is
        // raised to the loaded count where it is smaller, so with an unknown length both numbers
        // are equal.
        while (body.length - reported >= static_cast<int64_t>(kBlock)) {
            reported += kBlock;
            mailbox->Post({LoaderNote::kProgress, reported, total > reported ? total : reported, {}});
        }
        return true;
    };
    request.longestBody = mailbox->longest;
    const HttpOutcome outcome = HttpTransfer(request, callbacks);
    if (outcome.failure != HttpFailure::kNone) {
        const char* format = outcome.failure == HttpFailure::kConnect || outcome.failure == HttpFailure::kRefused
                                 ? "Cannot open url '%s'"
                             : outcome.failure == HttpFailure::kSend ? "Problem sending http request"
                                                                     : "Error reading url '%s'";
        const long status = outcome.failure == HttpFailure::kStatus ? outcome.status : 0;
        mailbox->Post({LoaderNote::kFailed, 0, 0, MessageWithUrl(format, request.url), status});
        return;
    }
    const int64_t loaded = body.length;
    // Reports the rest below a full block: a body of 10000 bytes ends with a note of 10000, while
    // one of exactly 8192, or an empty one, gets no extra note.
    if (reported < loaded) mailbox->Post({LoaderNote::kProgress, loaded, total > loaded ? total : loaded, {}});
    // Must be the last use of the body here, because the main thread may take its block as soon as
    // this note is posted.
    mailbox->Post({LoaderNote::kComplete, loaded, total, {}});
}

// Moves a text's block into another without copying; the source is left empty.
void TakeText(CString& to, CString& from) {
    // The destination lets go of its own text first. Afterwards the source must no longer point at
    // the moved block, or both texts would own it; it gets the data of an empty text and zero
    // length and capacity.
    to.Empty();
    to.data = from.data;
    to.length = from.length;
    to.capacity = from.capacity;
    from.data = CString().data;
    from.length = 0;
    from.capacity = 0;
}

CURLLoader* Loader(CUnit* self) { return static_cast<CURLLoader*>(self); }

CUnit* URLLoader_load(CUnit* self, CMethodCall& call) {
    CUnit* request = call.ArgOfType(0, kTypeURLRequest);
    if (request == nullptr) return GetNullUnit();
    // StartLoad takes its request from this property, so it has to be stored first.
    Loader(self)->SetPropertyUnit("request", request, 0, call.ctx);
    Loader(self)->StartLoad(call.ctx);
    return GetNullUnit();
}

CUnit* URLLoader_close(CUnit* self, CMethodCall&) {
    Loader(self)->StopLoading();
    return GetNullUnit();
}

void RegisterURLLoaderMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"load", &URLLoader_load, 1, 1, "url_request", kEveryMode},
        {"close", &URLLoader_close, 0, 0, "", kEveryMode},
    };
    RegisterMethodTable(prototype, rows);
    if (prototype->IsObject()) {
        static_cast<CObject*>(prototype)->DeclareInteger("bytesLoaded", 0, kPropTyped);
        static_cast<CObject*>(prototype)->DeclareInteger("bytesTotal", 0, kPropTyped);
    }
}

CUnit* URLVariables_decode(CUnit* self, CMethodCall& call) {
    static_cast<CURLVariables*>(self)->Decode(call.ArgText(0), call.ctx);
    return GetNullUnit();
}

void RegisterURLVariablesMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"decode", &URLVariables_decode, 1, 1, "text", kEveryMode},
    };
    RegisterMethodTable(prototype, rows);
}

// Letters are tested by range, not with the C library's character tests, so the locale has no
// influence and bytes from 128 up are escaped.
bool IsSafeInForm(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

void DispatchNamed(CObject* target, const char* type, CUnit* event) {
    (void)type;
    // Holds the event through the dispatch. Waiting listener calls keep it alive through the
    // queue; with none, it goes at the release below.
    AddReference(event);
    DispatchEventToListeners(target, event);
    ReleaseReference(event);
}

}  // namespace

// Works byte by byte up to the closing zero, so a character of several UTF-8 bytes becomes several
// escapes: "a b&é" gives "a+b%26%C3%A9". The bytes are read as unsigned because a negative char
// would index outside kHex. The result is added to what out already holds.
void AppendFormEscaped(CString& out, const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (IsSafeInForm(*p)) {
            out += static_cast<char>(*p);
        } else if (*p == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// URLRequest

CURLRequest::CURLRequest(uint32_t flags) : CObject(flags) {
    CheckMadeOnMainThread("URLRequest");
    AddType(kTypeURLRequest);
    AddClassName("URLRequest");
    DeclareText("url", "", kPropTyped);
    DeclareText("method", "GET", kPropTyped);
    DeclareText("contentType", "", kPropTyped);
    DeclareVariable("data", GetUndefinedUnit());
    DeclareVariable("requestHeaders", GetNullUnit());
}

const CUnitClass& CURLRequest::Class() const { return kURLRequestClass; }

CUnit* CURLRequest::Clone(uint32_t flags) {
    CURLRequest* copy = new CURLRequest(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

void CURLRequest::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    if (call.ArgCount() > 0) DeclareText("url", call.ArgText(0), kPropTyped);
}

// ---------------------------------------------------------------------------------------------
// URLVariables

CURLVariables::CURLVariables(uint32_t flags) : CObject(flags) {
    CheckMadeOnMainThread("URLVariables");
    AddType(kTypeURLVariables);
    AddClassName("URLVariables");
}

const CUnitClass& CURLVariables::Class() const { return kURLVariablesClass; }

CUnit* CURLVariables::Clone(uint32_t flags) {
    CURLVariables* copy = new CURLVariables(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

const char* CURLVariables::AsText(CScriptContext* ctx) {
    // One buffer serves all URLVariables objects, so the returned pointer holds this text only
    // until the next AsText call on any of them; a caller that needs it longer must copy it.
    static CString text;
    text.Empty();
    EncodeSimpleProperties(this, text, ctx, false);
    return text.data;
}

void CURLVariables::ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) {
    if (call.ArgCount() > 0) Decode(call.ArgText(0), ctx);
}

void CURLVariables::Decode(const char* text, CScriptContext* ctx) { SetDecodedVariables(this, text, ctx); }

// ---------------------------------------------------------------------------------------------
// URLLoader

CURLLoader::CURLLoader(uint32_t flags) : CObject(flags) {
    CheckMadeOnMainThread("URLLoader");
    AddType(kTypeURLLoader);
    AddClassName("URLLoader");
    // A request made for this loader alone, so changing its url doesn't reach another loader.
    DeclareVariable("request", new CURLRequest(1));
    DeclareVariable("data", GetUndefinedUnit());
    DeclareText("dataFormat", "text", kPropTyped);
    DeclareInteger("bytesLoaded", 0, kPropTyped);
    DeclareInteger("bytesTotal", 0, kPropTyped);
}

// Destroying a std::thread that is still joinable ends the program, so the worker is gathered here
// too, even if PreDestroy already did it; the second call finds no worker and no mailbox.
CURLLoader::~CURLLoader() { StopWorker(); }

void CURLLoader::PreDestroy() {
    StopWorker();
    CObject::PreDestroy();
}

const CUnitClass& CURLLoader::Class() const { return kURLLoaderClass; }

CUnit* CURLLoader::Clone(uint32_t flags) {
    // Only the properties are copied; a transfer in progress, with its worker and mailbox, stays
    // with this loader.
    CURLLoader* copy = new CURLLoader(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

void CURLLoader::ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) {
    if (call.ArgCount() == 0) return;
    CUnit* request = call.ArgOfType(0, kTypeURLRequest);
    if (request == nullptr) return;
    SetPropertyUnit("request", request, 0, ctx);
    // The load begins during construction, but its events are dispatched later from IdleTick, not
    // from here.
    StartLoad(ctx);
}

// Ends a transfer at once and without events: unread notes go with the mailbox. The flag is set
// before the join, which would otherwise wait for the whole transfer; even so, the main thread
// blocks here until the worker has returned.
void CURLLoader::StopWorker() {
    if (mailbox_) mailbox_->stop = true;
    if (worker_.joinable()) worker_.join();
    mailbox_.reset();
    RemoveIdleObject(this);
    state = 0;
}

// Only asks the worker to stop and doesn't wait for it. The mailbox and the place on the idle list
// stay, so that IdleTick can handle the final note and set state back to 0; until then StartLoad
// refuses a new load, and a second call does nothing.
void CURLLoader::StopLoading() {
    if (state != 1) return;
    state = -1;
    if (mailbox_) mailbox_->stop = true;
}

bool CURLLoader::StartLoad(CScriptContext* ctx) {
    if (state != 0) {
        OutputMessage("URLLoader cannot load with loading already in progress");
        return false;
    }
    const int32_t index = FindProperty("request");
    CUnit* unit = index >= 0 ? PropertyValue(index) : nullptr;
    // The property is an ordinary variable that may hold another kind of value; without a
    // URLRequest in it nothing starts and state stays 0.
    if (unit == nullptr || !unit->IsA(kTypeURLRequest)) return false;
    CObject* request = static_cast<CObject*>(unit);
    HttpRequest http;
    CString url(request->GetTextProperty("url"));
    const char* method = request->GetTextProperty("method");
    // The comparison is exact: "post" in small letters, like any other text, counts as not POST,
    // and the variables then go into the url.
    http.post = method != nullptr && strcmp(method, "POST") == 0;
    const int32_t dataIndex = request->FindProperty("data");
    CUnit* data = dataIndex >= 0 ? request->PropertyValue(dataIndex) : nullptr;
    CString body;
    if (data != nullptr && data->IsA(kTypeURLVariables)) {
        CString pairs;
        if (EncodeSimpleProperties(static_cast<CObject*>(data), pairs, ctx, true) > 0) {
            if (http.post) {
                body = pairs;
            } else {
                // Joins the pairs to a query already there: "page?a=1" with "b=2" becomes
                // "page?a=1&b=2", and "page" becomes "page?b=2". If no pairs were encoded, the url
                // stays as it is.
                url += url.Find("?") >= 0 ? "&" : "?";
                url += pairs.data;
            }
        }
    } else if (data != nullptr && data->IsString() && http.post) {
        // A String goes out as it stands, without form escaping; without POST it isn't sent at
        // all.
        body = data->AsText(ctx);
    }
    // From here on the request is held in plain strings of its own, so the worker never reads a
    // script unit or a text the main thread might change.
    http.url.assign(url.data, static_cast<size_t>(url.length));
    http.body.assign(body.data, static_cast<size_t>(body.length));
    http.contentType = "application/x-www-form-urlencoded";
    http.userAgent = ProductName();
    // A finished worker of the last transfer is gathered before the next starts.
    if (worker_.joinable()) worker_.join();
    state = 1;
    mailbox_ = std::make_shared<LoaderMailbox>();
    // Set before the thread starts, because the worker reads it without taking the lock.
    mailbox_->longest = MaxTextLength();
    AddIdleObject(this);
    worker_ = std::thread(&RunTransfer, mailbox_, std::move(http));
    return true;
}

void CURLLoader::IdleTick() {
    if (!mailbox_) return;
    std::vector<LoaderNote> notes;
    {
        std::lock_guard<std::mutex> hold(mailbox_->lock);
        // Swapping the whole list out keeps the lock short; the worker can go on posting while the
        // events are made, and those notes wait for the next tick.
        notes.swap(mailbox_->notes);
    }
    // Dispatching only queues the listener calls: nothing here can drop this object.
    bool finished = false;
    for (LoaderNote& note : notes) {
        switch (note.kind) {
            case LoaderNote::kOpen:
                DeclareInteger("bytesLoaded", 0, kPropTyped);
                DeclareInteger("bytesTotal", static_cast<int32_t>(note.total), kPropTyped);
                DispatchNamed(this, "open", CreateEventByType("open"));
                break;
            case LoaderNote::kProgress: {
                DeclareInteger("bytesLoaded", static_cast<int32_t>(note.loaded), kPropTyped);
                DeclareInteger("bytesTotal", static_cast<int32_t>(note.total), kPropTyped);
                // Without a listener the event would reach no one: it is not made.
                CListenerRegistry* listeners = Side().listenerRegistry.get();
                if (listeners == nullptr || !listeners->HasType("progress")) break;
                CEvent* event = CreateEventByType("progress");
                // The event carries its own numbers because the listeners run later from the
                // queue. If the notes for 4096 and 8192 are handled in one tick, the loader
                // already says 8192 when the first listener runs, while its event still says 4096.
                event->DeclareInteger("bytesLoaded", static_cast<int32_t>(note.loaded), kPropTyped);
                event->DeclareInteger("bytesTotal", static_cast<int32_t>(note.total), kPropTyped);
                DispatchNamed(this, "progress", event);
                break;
            }
            case LoaderNote::kComplete: {
                CStringUnit* text = NewStringUnit();
                // Needs no lock, as the worker is done with the body once this note is posted. The
                // text is in "data" before the event is queued, so a "complete" listener finds it
                // there.
                TakeText(text->text, mailbox_->body);
                SetPropertyUnit("data", text, 0, nullptr);
                DispatchNamed(this, "complete", CreateEventByType("complete"));
                finished = true;
                break;
            }
            case LoaderNote::kFailed: {
                OutputMessage(note.text.c_str());
                CEvent* event = CreateEventByType("ioError");
                // A reply with a failing status tells the script which.
                if (note.httpStatus != 0)
                    event->DeclareInteger("httpStatus", static_cast<int32_t>(note.httpStatus), kPropTyped);
                DispatchNamed(this, "ioError", event);
                finished = true;
                break;
            }
        }
    }
    // Done after the loop because the kComplete case still reads the mailbox. The join is brief,
    // as the final note is the last thing the worker posts. With state at 0 before the queued
    // listeners run, a "complete" or "ioError" listener can start the next load on the same
    // loader.
    if (finished) {
        if (worker_.joinable()) worker_.join();
        mailbox_.reset();
        RemoveIdleObject(this);
        state = 0;
    }
}
