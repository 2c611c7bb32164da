// The listener-call queue: pending (listener function, event) pairs, appended by dispatches from
// anywhere and run in order on the main thread between frames, so that no listener ever runs inside the
// dispatch that queued it.
//
// Appending takes the queue's lock only for the append. Reference counts are main-thread state: a call
// queued on the main thread takes its references at once; another thread hands over references that
// were taken for it on the main thread. Running and trimming happen on the main thread only, and no
// listener runs while the lock is held.
#pragma once

#include <cstdint>

#include "object/object_forward.h"

// What the queue needs of the script engine, which installs it at start-up.
struct ListenerCallHooks {
    // Calls a script function with the argument list; null only when the call yields nothing at all.
    CUnit* (*callFunction)(CUnit* function, CCollectionUnit* arguments, CScriptContext* ctx) = nullptr;
    // The script a function belongs to (its compiled unit's owner), or null.
    const void* (*functionScript)(CUnit* function) = nullptr;
};
void SetListenerCallHooks(const ListenerCallHooks& hooks);
// Main thread: calls a script function at once through the installed hook (null without one).
CUnit* CallScriptFunctionNow(CUnit* function, CCollectionUnit* arguments, CScriptContext* ctx);

// Main thread: appends one call; the queue takes a reference on the function and on the event.
void QueueListenerCall(CUnit* listener, CUnit* event);
// Any thread: appends one call whose references the caller hands over to the queue.
void QueueCountedListenerCall(CUnit* listener, CUnit* event);
// Runs the calls pending at entry, in order, each with the event as its only argument; calls queued
// meanwhile wait for the next run. A call that yields no result is reported, dropped, and the run goes
// on. False when such a call was met.
bool RunQueuedListenerCalls(CScriptContext* ctx);
// Drops every pending call whose listener belongs to the script (a script being reset).
void RemoveQueuedCallsOfScript(const void* script);
// Drops every pending call.
void ClearQueuedListenerCalls();
int32_t QueuedListenerCallCount();
