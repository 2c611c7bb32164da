/*
 * Keeps pending calls in one process-wide vector behind one mutex. Each queued pair owns two
 * references, which Release gives back after the call has run or once it is dropped. The functions
 * that drop calls move the pairs to a local vector under the lock and release them after
 * unlocking, so whatever a release sets off may use the queue without blocking on a mutex its own
 * thread holds. Without the callFunction hook every call in a run counts as one without a result.
 */
#include "values/runtime/listener_queue.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "object/script_context.h"
#include "object/unit.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

struct PendingCall {
    CUnit* listener;
    CUnit* event;
};

// The pending calls from head on; the spent front is dropped once it outweighs the rest, so draining
// any number of calls costs time in proportion to their number.
struct CallQueue {
    std::mutex lock;
    std::vector<PendingCall> calls;
    // Entries before head have been taken by a run, which releases them itself, so they must not
    // be released from here again.
    size_t head = 0;

    size_t Pending() const { return calls.size() - head; }
    // Needs the lock held. With 10 calls and head at 4, 8 < 10 leaves the vector alone; at head 5
    // the test fails, five entries are erased and five move down. No erase moves more entries than
    // were taken before it.
    void Compact() {
        if (head == 0) return;
        if (head == calls.size()) {
            calls.clear();
        } else if (head * 2 < calls.size()) {
            return;
        } else {
            calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(head));
        }
        head = 0;
    }
};

CallQueue& Queue() {
    static CallQueue* queue = new CallQueue;  // lives for the whole run
    return *queue;
}

ListenerCallHooks g_hooks;

void Append(CUnit* listener, CUnit* event) {
    CallQueue& queue = Queue();
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.calls.push_back({listener, event});
}

// Takes the first pending call out; false when none is left.
bool TakeFirst(PendingCall& call) {
    CallQueue& queue = Queue();
    std::lock_guard<std::mutex> hold(queue.lock);
    if (queue.Pending() == 0) return false;
    call = queue.calls[queue.head++];
    queue.Compact();
    return true;
}

void Release(const PendingCall& call) {
    ReleaseReference(call.listener);
    ReleaseReference(call.event);
}

void ReportNoResult(CUnit* listener, CScriptContext* ctx) {
    std::snprintf(MessageBuffer(), kMessageBufferSize, "Listener '%s' gave no result and was not called again",
                  listener->AsText(ctx));
    ReportScriptError(MessageBuffer(), ctx);
}

}  // namespace

void SetListenerCallHooks(const ListenerCallHooks& hooks) { g_hooks = hooks; }

CUnit* CallScriptFunctionNow(CUnit* function, CCollectionUnit* arguments, CScriptContext* ctx) {
    return g_hooks.callFunction != nullptr ? g_hooks.callFunction(function, arguments, ctx) : nullptr;
}

void QueueListenerCall(CUnit* listener, CUnit* event) {
    if (listener == nullptr || event == nullptr) return;
    // Both references are taken before the append, so the queue holds no pair it does not own.
    AddReference(listener);
    AddReference(event);
    Append(listener, event);
}

void QueueCountedListenerCall(CUnit* listener, CUnit* event) {
    if (listener == nullptr || event == nullptr) return;
    Append(listener, event);
}

bool RunQueuedListenerCalls(CScriptContext* ctx) {
    size_t n;
    {
        CallQueue& queue = Queue();
        std::lock_guard<std::mutex> hold(queue.lock);
        n = queue.Pending();
    }
    bool allGaveResults = true;
    // One argument list serves the whole run; clearing it after each call leaves the next listener
    // with its own event alone.
    CCollectionUnit arguments;
    for (size_t i = 0; i < n; ++i) {
        // A listener may have reset a script and so dropped the rest.
        PendingCall call;
        if (!TakeFirst(call)) break;
        arguments.Push(call.event);
        CUnit* result = g_hooks.callFunction != nullptr ? g_hooks.callFunction(call.listener, &arguments, ctx) : nullptr;
        arguments.Clear();
        // A result lives until the caller's statement ends, as every call result does.
        if (result == nullptr) {
            ReportNoResult(call.listener, ctx);
            allGaveResults = false;
        }
        // The queue's references last until here, so a listener that unregisters itself stays
        // valid during its call and can still be named in the report.
        Release(call);
    }
    return allGaveResults;
}

void RemoveQueuedCallsOfScript(const void* script) {
    if (script == nullptr || g_hooks.functionScript == nullptr) return;
    std::vector<PendingCall> dropped;
    {
        CallQueue& queue = Queue();
        std::lock_guard<std::mutex> hold(queue.lock);
        // Closes the gaps in place. With head 1 and calls A B C D, where C belongs to the script,
        // B stays at 1, D moves to 2 and the vector shrinks to 3 entries.
        size_t kept = queue.head;
        for (size_t i = queue.head; i < queue.calls.size(); ++i) {
            // The hook runs under the lock, so it must not queue, count or drop calls.
            if (g_hooks.functionScript(queue.calls[i].listener) == script)
                dropped.push_back(queue.calls[i]);
            else
                queue.calls[kept++] = queue.calls[i];
        }
        queue.calls.resize(kept);
        queue.Compact();
    }
    // The last dropped first, as the queue is scanned from its end.
    for (size_t i = dropped.size(); i-- > 0;) Release(dropped[i]);
}

void ClearQueuedListenerCalls() {
    std::vector<PendingCall> dropped;
    {
        CallQueue& queue = Queue();
        std::lock_guard<std::mutex> hold(queue.lock);
        dropped.assign(queue.calls.begin() + static_cast<std::ptrdiff_t>(queue.head), queue.calls.end());
        queue.calls.clear();
        queue.head = 0;
    }
    for (const PendingCall& call : dropped) Release(call);
}

int32_t QueuedListenerCallCount() {
    CallQueue& queue = Queue();
    std::lock_guard<std::mutex> hold(queue.lock);
    return static_cast<int32_t>(queue.Pending());
}
