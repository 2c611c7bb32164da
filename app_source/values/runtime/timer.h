// The Timer class (type id 194): raises "timer" events at a fixed interval while it runs. A running
// timer sits on the idle object list; each idle step measures the time on the high-resolution clock and
// raises at most one event, which reaches the listeners through the listener-call queue.
#pragma once

#include <cstdint>

#include "object/object.h"

constexpr int32_t kTypeTimer = 194;

class CTimer : public CObject {
public:
    uint8_t running = 0;          // on the idle list
    int32_t repeatCount = 0;      // events after which the timer stops; 0 runs without end
    int32_t currentCount = 0;     // events raised so far
    double delay = 0;             // seconds
    double accumulated = 0;       // seconds gathered towards the next event
    double elapsed = 0;           // seconds from the start to the last tick
    double previousElapsed = 0;
    int64_t startCounter = 0;     // the clock at the start

    explicit CTimer(uint32_t flags);
    // Leaves the idle list before the object goes.
    void PreDestroy() override;
    const CUnitClass& Class() const override;
    // A stopped timer with the same delay and repeat count.
    CUnit* Clone(uint32_t flags) override;
    // Every field back to zero, off the idle list.
    void Reset() override;
    // "running", "delay" (milliseconds), "repeatCount" and "currentCount"; no other property.
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    // "delay" and "repeatCount" can be set; any other name is reported.
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    bool HasProperty(const char* name) const override;
    void IdleTick() override;
    // new Timer(delay in milliseconds [, repeatCount]).
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;

    void Start();
    void Stop() override;
};

// Registers the Timer rows on the prototype (the class descriptor calls it).
void RegisterTimerMethods(CUnit* prototype);
