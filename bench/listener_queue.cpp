// The listener-call queue: queueing and draining n calls takes time in proportion to n (the fitted
// complexity is reported), with a call hook that does nothing, so only the queue itself is measured.
#include <benchmark/benchmark.h>

#include "core/pool_alloc.h"
#include "object/script_context.h"
#include "shell/startup.h"
#include "values/runtime/events.h"
#include "values/runtime/listener_queue.h"
#include "values/value_units.h"

namespace {

CUnit* NoCall(CUnit*, CCollectionUnit*, CScriptContext*) { return GetNullUnit(); }

void InitOnce() {
    static bool done = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        ListenerCallHooks hooks;
        hooks.callFunction = &NoCall;
        SetListenerCallHooks(hooks);
        return true;
    }();
    (void)done;
}

void BM_QueueAndDrain(benchmark::State& state) {
    InitOnce();
    CUnit* listener = NewStringUnit("listener");
    AddReference(listener);
    CEvent* event = CreateEventByType("tick");
    AddReference(event);
    int64_t n = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i) QueueListenerCall(listener, event);
        CScriptContext ctx;
        RunQueuedListenerCalls(&ctx);
    }
    state.SetComplexityN(n);
    ReleaseReference(event);
    ReleaseReference(listener);
}

}  // namespace

BENCHMARK(BM_QueueAndDrain)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
