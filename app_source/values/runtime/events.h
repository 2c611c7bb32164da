// Events after the Flash Player library: the class "Event" and its 16 subclasses (type id 222), their
// constants, the listeners every object can register, and the dispatch, which never calls a listener
// at once but queues the calls (listener_queue.h) for the next run on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text_string.h"
#include "object/object.h"

constexpr int32_t kTypeEvent = 222;

// The event classes, "Event" first, in the order of their prototypes.
enum EventKind : int32_t {
    kEventPlain = 0,
    kEventAsyncError,
    kEventContextMenu,
    kEventData,
    kEventFocus,
    kEventFullScreen,
    kEventHttpStatus,
    kEventIoError,
    kEventIme,
    kEventKeyboard,
    kEventMouse,
    kEventNetStatus,
    kEventProgress,
    kEventSecurityError,
    kEventSync,
    kEventText,
    kEventTimer,
    kEventKindCount,
};

// The class name of an event kind; kind by class name (-1 when none).
const char* EventClassName(int32_t kind);
int32_t EventKindOfClass(const char* className);

class CEvent : public CObject {
public:
    // An instance declares bubbles, cancelable, currentTarget, eventPhase and type; a prototype nothing.
    CEvent(int32_t kind, bool instance);

    const CUnitClass& Class() const override;
    // An instance of the same class with the properties copied as the flags say.
    CUnit* Clone(uint32_t flags) override;
    // "[MouseEvent type=\"click\" bubbles=false cancelable=false]"; one buffer for all events.
    const char* AsText(CScriptContext* ctx) override;
    // The constants of the class (Event.COMPLETE, MouseEvent.CLICK ...) as new Strings; other names as
    // an object answers them.
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    // new Event(type [, bubbles [, cancelable]]).
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;

    int32_t Kind() const { return kind_; }
    // The "type" property's text; null for an object without it (a class prototype).
    const char* EventType() const;

private:
    int32_t kind_;
};

// A new event instance (count 0) of the class "Event" or of a named event class, with the type.
CEvent* CreateEventByType(const char* type);
CEvent* CreateEventOfClass(const char* className, const char* type);

// The value of a constant for an object of the class names of `object` (a constant that belongs to no
// class answers everywhere); null when none.
const char* FindEventConstant(const char* name, const CObject* object);

// The listeners of one object, kept from the lowest priority to the highest; among equal priorities
// the newest first. Each entry holds a reference to its function.
struct CListenerEntry {
    CString type;
    CUnit* listener;
    int32_t priority;
    uint8_t capture;
};

class CListenerRegistry {
public:
    std::vector<CListenerEntry> entries;

    ~CListenerRegistry();
    // Replaces an entry of the same type, function and capture flag.
    void Add(const char* type, CUnit* listener, bool capture, int32_t priority);
    // Removes the first entry of that type, function and capture flag; false when none.
    bool Remove(const char* type, CUnit* listener, bool capture);
    bool HasType(const char* type) const;
};

// The object's registry, made on first use.
CListenerRegistry& ListenersOf(CObject* object);
// Frees the registry of a dying object, releasing its functions.
void ForgetEventListeners(CObject* object);

// Queues a call of every listener of the object registered for the event's type, in registry order;
// true when at least one call was queued. No listener runs now.
bool DispatchEventToListeners(CObject* object, CUnit* event);

// Registers the Event rows (once for all 17 prototypes; later calls change nothing).
void RegisterEventMethods(CUnit* prototype);
// Installs addEventListener, removeEventListener, dispatchEvent, hasEventListener and willTrigger as
// the handlers of the Object rows of those names.
void InstallEventDispatcherMethods();
