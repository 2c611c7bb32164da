/*
 * Drives one main-loop pass through four subsystems in a fixed order.
 */
#include "elements/idle_step.h"

#include "elements/pending_jobs.h"
#include "object/deferred_release.h"
#include "object/idle_objects.h"
#include "object/script_context.h"
#include "values/runtime/listener_queue.h"

void RunIdleStep() {
    TickIdleObjects();
    // Counted after the tick, so calls still queued then run in this same step.
    if (QueuedListenerCallCount() > 0) {
        CScriptContext ctx;
        RunQueuedListenerCalls(&ctx);
    }
    RunPendingJobs();
    ReleaseDeferred();
}
