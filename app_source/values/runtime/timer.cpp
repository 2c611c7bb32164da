/*
 * Counts clock time towards a script's timer events. Start notes the clock and joins the idle
 * list; from then on IdleTick adds the time since the previous tick to accumulated and, once that
 * passes delay, dispatches one event and takes one delay off. Stop, Reset and PreDestroy leave the
 * list again. Scripts give and read the delay in milliseconds, but all the arithmetic here is in
 * seconds.
 */
#include "values/runtime/timer.h"

#include <cstring>

#include "object/idle_objects.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/unit_messages.h"
#include "platform/clock.h"
#include "values/runtime/events.h"
#include "values/value_units.h"

namespace {

const CUnitClass kTimerClass = {
    kTypeTimer, "Timer", nullptr, nullptr, nullptr, "Object", 1, 2,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterTimerMethods,
};

constexpr const char* kTimerProperties[] = {"running", "delay", "repeatCount", "currentCount"};

bool IsTimerProperty(const char* name) {
    for (const char* property : kTimerProperties)
        if (strcmp(property, name) == 0) return true;
    return false;
}

CTimer* TimerOf(CUnit* self) { return static_cast<CTimer*>(self); }

CUnit* Timer_start(CUnit* self, CMethodCall&) {
    TimerOf(self)->Start();
    return nullptr;
}

CUnit* Timer_stop(CUnit* self, CMethodCall&) {
    TimerOf(self)->Stop();
    return nullptr;
}

// Drops only the time gathered towards the next event; the counts and the running state stay,
// whereas CTimer::Reset clears those too.
CUnit* Timer_reset(CUnit* self, CMethodCall&) {
    TimerOf(self)->accumulated = 0;
    return nullptr;
}

constexpr int32_t kEveryMode = -1;

const MethodRow kTimerMethods[] = {
    {"start", &Timer_start, 0, 0, "", kEveryMode},
    {"stop", &Timer_stop, 0, 0, "", kEveryMode},
    {"reset", &Timer_reset, 0, 0, "", kEveryMode},
};

}  // namespace

CTimer::CTimer(uint32_t flags) : CObject(flags) {
    AddType(kTypeTimer);
    AddClassName("Timer");
}

void CTimer::PreDestroy() {
    RemoveIdleObject(this);
    running = 0;
    CObject::PreDestroy();
}

const CUnitClass& CTimer::Class() const { return kTimerClass; }

CUnit* CTimer::Clone(uint32_t flags) {
    CTimer* copy = new CTimer(flags);
    copy->delay = delay;
    copy->repeatCount = repeatCount;
    return copy;
}

void CTimer::Reset() {
    RemoveIdleObject(this);
    running = 0;
    repeatCount = currentCount = 0;
    delay = accumulated = elapsed = previousElapsed = 0;
    startCounter = 0;
}

bool CTimer::HasProperty(const char* name) const { return name != nullptr && IsTimerProperty(name); }

CUnit* CTimer::GetProperty(const char* name, CScriptContext* ctx) {
    if (strcmp(name, "running") == 0) return NewBooleanUnit(running != 0);
    if (strcmp(name, "delay") == 0) return NewNumberUnit(delay * 1000);
    if (strcmp(name, "repeatCount") == 0) return NewIntegerUnit(repeatCount);
    if (strcmp(name, "currentCount") == 0) return NewIntegerUnit(currentCount);
    return CUnit::GetProperty(name, ctx);
}

int32_t CTimer::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    if (value == nullptr) value = GetNullUnit();
    // A running timer follows the change at its next tick, as IdleTick reads delay afresh; 500 is
    // stored as 0.5.
    if (strcmp(name, "delay") == 0)
        delay = value->AsNumber(ctx) / 1000;
    else if (strcmp(name, "repeatCount") == 0)
        repeatCount = value->AsInteger(ctx);
    else
        ReportUnitError(ctx, "'%s' is not a property of %s:'%s'", name, GetClassName(), GetName());
    return -1;
}

void CTimer::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    delay = call.ArgNumber(0) / 1000;
    repeatCount = call.ArgIntegerOr(1, 0);
}

void CTimer::Start() {
    if (running) return;
    // Both restart with startCounter; an old previousElapsed would make the first tick add a
    // negative time.
    elapsed = previousElapsed = 0;
    startCounter = GetHighResolutionTime();
    AddIdleObject(this);
    running = 1;
}

void CTimer::Stop() {
    RemoveIdleObject(this);
    running = 0;
}

void CTimer::IdleTick() {
    elapsed = static_cast<double>(GetHighResolutionTime() - startCounter) / static_cast<double>(GetHighResolutionFrequency());
    accumulated += elapsed - previousElapsed;
    previousElapsed = elapsed;
    // The comparison is strict, and written so that a delay that is not a number raises no event.
    if (!(delay < accumulated)) return;
    CEvent* event = CreateEventOfClass("TimerEvent", "timer");
    AddReference(event);
    DispatchEventToListeners(this, event);
    // The queue holds the event while calls wait; without listeners it goes now.
    ReleaseReference(event);
    // The surplus is kept so that late ticks don't slow the rhythm: with a delay of 0.5, an
    // accumulated 1.2 gives events on this tick and the next, leaving 0.2.
    accumulated -= delay;
    ++currentCount;
    if (repeatCount > 0 && currentCount >= repeatCount) Stop();
}

void RegisterTimerMethods(CUnit* prototype) { RegisterMethodTable(prototype, kTimerMethods); }
