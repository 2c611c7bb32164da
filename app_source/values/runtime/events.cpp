/*
 * Makes the event objects scripts work with and keeps the listeners registered on each object. One
 * C++ class serves all event kinds: a kind number picks the class name and descriptor, and the
 * data sits in properties declared in a fixed order. A listener registry belongs to an object's
 * side data, is made when the first listener is added and holds a reference on each listener.
 * Dispatching hands one call per matching entry to the listener queue and tells whether there was
 * any.
 */
#include "values/runtime/events.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object_methods.h"
#include "object/property_flags.h"
#include "values/runtime/listener_queue.h"
#include "values/value_units.h"

namespace {

// The position in this list is the kind number, so the order must match the kind constants. The
// first name also serves as the fallback for a number out of range.
constexpr const char* kEventClassNames[kEventKindCount] = {
    "Event",         "AsyncErrorEvent", "ContextMenuEvent", "DataEvent",          "FocusEvent",
    "FullScreenEvent", "HTTPStatusEvent", "IOErrorEvent",   "IMEEvent",           "KeyboardEvent",
    "MouseEvent",    "NetStatusEvent",  "ProgressEvent",    "SecurityErrorEvent", "SyncEvent",
    "TextEvent",     "TimerEvent",
};

constexpr uint64_t kEventCaps = kCapObject | kCapDataValue | kCapDuplicable | kCapEvent;

struct EventClasses {
    CUnitClass classes[kEventKindCount];
    // The descriptors are built at compile time and differ only in their names. They share one
    // type id, so an argument check for kTypeEvent accepts an event of any kind.
    constexpr EventClasses() : classes() {
        for (int32_t k = 0; k < kEventKindCount; ++k)
            classes[k] = CUnitClass{kTypeEvent, kEventClassNames[k], nullptr, nullptr, nullptr, "Object", 1, 3,
                                    kEventCaps, kDefaultDisplayColor, nullptr, &RegisterEventMethods};
    }
};
constexpr EventClasses kEventClasses;

// Every instance declares its properties in this order, so "type" always sits at the same index.
constexpr int32_t kTypePropertyIndex = 4;

// ---------------------------------------------------------------------------------------------
// Constants

struct EventConstant {
    const char* name;
    const char* value;
    // The owner limits who answers the constant: CLICK gives "click" on an object of class
    // MouseEvent, while on a plain Event the name is looked up as an ordinary property.
    const char* owner;  // the class the constant belongs to, null for every class
};

constexpr EventConstant kEventConstants[] = {
    {"ACTIVATE", "activate", nullptr},
    {"ADDED", "added", nullptr},
    {"ADDED_TO_STAGE", "addedToStage", nullptr},
    {"ASYNC_ERROR", "asyncError", "AsyncErrorEvent"},
    {"CANCEL", "cancel", nullptr},
    {"CHANGE", "change", nullptr},
    {"CLICK", "click", "MouseEvent"},
    {"CLOSE", "close", nullptr},
    {"COMPLETE", "complete", nullptr},
    {"CONNECT", "connect", nullptr},
    {"DATA", "data", "DataEvent"},
    {"DEACTIVATE", "deactivate", nullptr},
    {"DOUBLE_CLICK", "doubleClick", "MouseEvent"},
    {"ENTER_FRAME", "enterFrame", nullptr},
    {"ERROR", "error", "ErrorEvent"},
    {"FULLSCREEN", "fullScreen", nullptr},
    {"FULL_SCREEN", "fullScreen", "FullScreenEvent"},
    {"FOCUS_IN", "focusIn", "FocusEvent"},
    {"FOCUS_OUT", "focusOut", "FocusEvent"},
    {"HTTP_STATUS", "httpStatus", "HTTPStatusEvent"},
    {"ID3", "id3", nullptr},
    {"IO_ERROR", "ioError", "IOErrorEvent"},
    {"IME_COMPOSITION", "imeComposition", "IMEEvent"},
    {"INIT", "init", nullptr},
    {"KEY_DOWN", "keyDown", "KeyboardEvent"},
    {"KEY_FOCUS_CHANGE", "keyFocusChange", "FocusEvent"},
    {"KEY_UP", "keyUp", "KeyboardEvent"},
    {"LINK", "link", "TextEvent"},
    {"MENU_ITEM_SELECT", "menuItemSelect", "ContextMenuEvent"},
    {"MENU_SELECT", "menuSelect", "ContextMenuEvent"},
    {"MOUSE_DOWN", "mouseDown", "MouseEvent"},
    {"MOUSE_FOCUS_CHANGE", "mouseFocusChange", "FocusEvent"},
    {"MOUSE_LEAVE", "mouseLeave", "MouseEvent"},
    {"MOUSE_MOVE", "mouseMove", "MouseEvent"},
    {"MOUSE_OUT", "mouseOut", "MouseEvent"},
    {"MOUSE_OVER", "mouseOver", "MouseEvent"},
    {"MOUSE_UP", "mouseUp", "MouseEvent"},
    {"MOUSE_WHEEL", "mouseWheel", "MouseEvent"},
    {"NET_STATUS", "netStatus", "NetStatusEvent"},
    {"OPEN", "open", nullptr},
    {"PROGRESS", "progress", "ProgressEvent"},
    {"REMOVED", "removed", nullptr},
    {"REMOVED_FROM_STAGE", "removedFromStage", nullptr},
    {"RENDER", "render", nullptr},
    {"RESIZE", "resize", nullptr},
    {"ROLL_OUT", "rollOut", "MouseEvent"},
    {"ROLL_OVER", "rollOver", "MouseEvent"},
    {"SCROLL", "scroll", nullptr},
    {"SECURITY_ERROR", "securityError", "SecurityErrorEvent"},
    {"SELECT", "select", nullptr},
    {"STATUS", "status", "StatusEvent"},
    {"SOCKET_DATA", "socketData", "ProgressEvent"},
    {"SOUND_COMPLETE", "soundComplete", nullptr},
    {"SYNC", "sync", "SyncEvent"},
    {"TAB_CHILDREN_CHANGE", "tabChildrenChange", nullptr},
    {"TAB_ENABLED_CHANGE", "tabEnabledChange", nullptr},
    {"TAB_INDEX_CHANGE", "tabIndexChange", nullptr},
    {"TEXT_INPUT", "textInput", "TextEvent"},
    {"TIMER", "timer", "TimerEvent"},
    {"TIMER_COMPLETE", "timerComplete", "TimerEvent"},
    {"UNLOAD", "unload", nullptr},
    {"UPLOAD_COMPLETE_DATA", "uploadCompleteData", "DataEvent"},
};
// This number has to change along with the table, so a row cannot be added or lost unnoticed.
static_assert(sizeof kEventConstants / sizeof kEventConstants[0] == 62);

// The first row of each constant name.
const std::unordered_map<std::string_view, int32_t>& ConstantIndex() {
    // The map is built at the first lookup and never deleted, so it stays usable while other
    // statics are being destroyed at exit. Its keys only view the string literals in the table,
    // which live as long as the program.
    static const auto* index = [] {
        auto* map = new std::unordered_map<std::string_view, int32_t>;
        for (int32_t i = 0; i < static_cast<int32_t>(sizeof kEventConstants / sizeof kEventConstants[0]); ++i)
            map->try_emplace(kEventConstants[i].name, i);
        return map;
    }();
    return *index;
}

// ---------------------------------------------------------------------------------------------
// Event script methods

CUnit* Event_clone(CUnit* self, CMethodCall&) { return self->Clone(kCloneFull); }
CUnit* Event_nothing(CUnit*, CMethodCall&) { return nullptr; }
CUnit* Event_toString(CUnit* self, CMethodCall& call) { return NewStringUnit(self->AsText(call.ctx)); }

constexpr int32_t kEveryMode = -1;

const MethodRow kEventMethods[] = {
    {"clone", &Event_clone, 0, 0, "", kEveryMode},
    {"formatToString", &Event_nothing, 1, 1, "", kEveryMode},
    {"isDefaultPrevented", &Event_nothing, 0, 0, "", kEveryMode},
    {"preventDefault", &Event_nothing, 0, 0, "", kEveryMode},
    {"stopImmediatePropagation", &Event_nothing, 0, 0, "", kEveryMode},
    {"stopPropagation", &Event_nothing, 0, 0, "", kEveryMode},
    {"toString", &Event_toString, 0, 0, "", kEveryMode},
};

// ---------------------------------------------------------------------------------------------
// The dispatcher methods of every object

CObject* Self(CUnit* self) { return static_cast<CObject*>(self); }

CUnit* Object_addEventListener(CUnit* self, CMethodCall& call) {
    CString type = call.ArgText(0);
    CUnit* listener = call.ArgFunction(1);
    bool capture = call.ArgBooleanOr(2, false);
    int32_t priority = call.ArgIntegerOr(3, 0);
    // Capture is false and priority 0 when they are left out. Without a function as second
    // argument nothing is added, and no registry is made either.
    if (listener != nullptr) ListenersOf(Self(self)).Add(type.data, listener, capture, priority);
    return nullptr;
}

CUnit* Object_removeEventListener(CUnit* self, CMethodCall& call) {
    CString type = call.ArgText(0);
    CUnit* listener = call.ArgFunction(1);
    bool capture = call.ArgBooleanOr(2, false);
    // The registry is looked up directly because ListenersOf would create an empty one just to
    // find nothing in it.
    if (listener != nullptr && Self(self)->Side().listenerRegistry != nullptr)
        Self(self)->Side().listenerRegistry->Remove(type.data, listener, capture);
    return nullptr;
}

CUnit* Object_dispatchEvent(CUnit* self, CMethodCall& call) {
    CUnit* event = call.ArgOfType(0, kTypeEvent);
    if (event == nullptr) return NewBooleanUnit(false);
    // True means that at least one listener was queued for the event's type.
    return NewBooleanUnit(DispatchEventToListeners(Self(self), event));
}

CUnit* Object_hasEventListener(CUnit* self, CMethodCall& call) {
    CListenerRegistry* registry = Self(self)->Side().listenerRegistry.get();
    return NewBooleanUnit(registry != nullptr && registry->HasType(call.ArgText(0)));
}

}  // namespace

void InstallEventDispatcherMethods() {
    SetObjectMethodService("addEventListener", &Object_addEventListener);
    SetObjectMethodService("removeEventListener", &Object_removeEventListener);
    SetObjectMethodService("dispatchEvent", &Object_dispatchEvent);
    SetObjectMethodService("hasEventListener", &Object_hasEventListener);
    // willTrigger shares the function of hasEventListener, so it looks at the object itself and at
    // no parent.
    SetObjectMethodService("willTrigger", &Object_hasEventListener);
}

const char* EventClassName(int32_t kind) {
    return kind >= 0 && kind < kEventKindCount ? kEventClassNames[kind] : kEventClassNames[0];
}

int32_t EventKindOfClass(const char* className) {
    if (className == nullptr) return -1;
    // The comparison is exact, including case. A name outside the list, such as "ErrorEvent",
    // gives -1, and the caller has to choose a kind itself.
    for (int32_t k = 0; k < kEventKindCount; ++k)
        if (strcmp(kEventClassNames[k], className) == 0) return k;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// CEvent

CEvent::CEvent(int32_t kind, bool instance) : CObject(instance ? 1 : 0), kind_(kind) {
    AddType(kTypeEvent);
    AddClassName(EventClassName(kind));
    // An event that is not an instance has a class name but none of the properties below, so code
    // that reads them must cope with their absence, as EventType and AsText do.
    if (!instance) return;
    // The order is fixed: bubbles, cancelable, currentTarget and eventPhase take indexes 0 to 3
    // and type takes 4. Declaring another property before type without changing kTypePropertyIndex
    // would make EventType answer null.
    DeclareBoolean("bubbles", false, kPropTyped);
    DeclareBoolean("cancelable", false, kPropTyped);
    SetPropertyUnit("currentTarget", GetNullUnit(), 0, nullptr);
    DeclareInteger("eventPhase", 0, kPropTyped);
    DeclareText("type", "", kPropTyped);
}

// kind_ is used as an index without a check, so whoever constructs an event must pass a kind from
// 0 to kEventKindCount - 1.
const CUnitClass& CEvent::Class() const { return kEventClasses.classes[kind_]; }

CUnit* CEvent::Clone(uint32_t flags) {
    // The copy is always made as an instance, so its properties are in the fixed order before the
    // values are copied over.
    CEvent* copy = new CEvent(kind_, true);
    CopyPropertiesTo(copy, flags);
    return copy;
}

const char* CEvent::EventType() const {
    // Reading by index saves a search by name on each dispatch. The name is still compared, so an
    // event whose properties are laid out differently gives null and not the value of some other
    // property.
    if (PropertyCount() <= kTypePropertyIndex || strcmp(PropertyName(kTypePropertyIndex), "type") != 0)
        return nullptr;
    return PropertyValue(kTypePropertyIndex)->AsText(nullptr);
}

const char* CEvent::AsText(CScriptContext*) {
    // One buffer serves all events: the returned text holds only until the next event is turned
    // into text, so a caller who needs it longer must copy it.
    static CString text;
    const char* type = EventType();
    text = "[";
    text += GetClassName();
    text += " type=\"";
    text += type != nullptr ? type : "";
    text += "\" bubbles=";
    // The property is looked for first because an event that is not an instance never declared it;
    // it then counts as false.
    text.AppendBool(HasProperty("bubbles") && GetBooleanProperty("bubbles"));
    text += " cancelable=";
    text.AppendBool(HasProperty("cancelable") && GetBooleanProperty("cancelable"));
    text += "]";
    return text.data;
}

CUnit* CEvent::GetProperty(const char* name, CScriptContext* ctx) {
    // Constants come first, so a property of the same name cannot be read on an event that answers
    // the constant.
    if (const char* value = FindEventConstant(name, this)) return NewStringUnit(value);
    return CObject::GetProperty(name, ctx);
}

void CEvent::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    // The script passes type, bubbles and cancelable, which is not the order in which they were
    // declared. currentTarget and eventPhase keep their null and 0.
    DeclareText("type", call.ArgText(0), kPropTyped);
    DeclareBoolean("bubbles", call.ArgBooleanOr(1, false), kPropTyped);
    DeclareBoolean("cancelable", call.ArgBooleanOr(2, false), kPropTyped);
}

CEvent* CreateEventByType(const char* type) { return CreateEventOfClass("Event", type); }

CEvent* CreateEventOfClass(const char* className, const char* type) {
    int32_t kind = EventKindOfClass(className);
    // An unknown or null class name falls back to the plain kind, which keeps the index used by
    // Class within the table.
    CEvent* event = new CEvent(kind >= 0 ? kind : kEventPlain, true);
    // A class the registry does not know (ErrorEvent, StatusEvent) still answers its own constants.
    if (kind < 0 && className != nullptr) event->AddClassName(className);
    event->DeclareText("type", type != nullptr ? type : "", kPropTyped);
    return event;
}

const char* FindEventConstant(const char* name, const CObject* object) {
    // Every constant is written in capitals.
    if (name == nullptr || name[0] < 'A' || name[0] > 'Z') return nullptr;
    // The test of the first letter keeps everyday names such as "type" or "bubbles" from reaching
    // the map.
    const auto& index = ConstantIndex();
    auto found = index.find(name);
    if (found == index.end()) return nullptr;
    const EventConstant& row = kEventConstants[found->second];
    // The owner is compared with the object's class names, including one added after construction.
    // That is how an event created as "ErrorEvent" finds "error" under ERROR.
    if (row.owner != nullptr && !object->IsClassName(row.owner)) return nullptr;
    return row.value;
}

// ---------------------------------------------------------------------------------------------
// Listener registries

CListenerRegistry::~CListenerRegistry() {
    // Gives back the references taken in Add. Testing before the decrement lets the unsigned index
    // reach 0 without wrapping round.
    for (size_t i = entries.size(); i-- > 0;) ReleaseReference(entries[i].listener);
}

void CListenerRegistry::Add(const char* type, CUnit* listener, bool capture, int32_t priority) {
    // The same listener with the same type and capture is never held twice. Adding it again moves
    // it to the place its new priority gives it.
    Remove(type, listener, capture);
    // Entries stay sorted by rising priority, and a new one goes in front of those equal to it.
    // With priorities 0, 5 and 5 in the list, another 5 goes in at index 1, so of equals the
    // latest stands first.
    size_t at = 0;
    while (at < entries.size() && entries[at].priority < priority) ++at;
    // The entry stores a bare pointer, so this reference is what keeps the listener alive while it
    // is registered.
    AddReference(listener);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at),
                   CListenerEntry{CString(type), listener, priority, static_cast<uint8_t>(capture ? 1 : 0)});
}

bool CListenerRegistry::Remove(const char* type, CUnit* listener, bool capture) {
    for (size_t i = 0; i < entries.size(); ++i) {
        CListenerEntry& entry = entries[i];
        // All three must match: a listener added with capture is not removed by a call without it.
        // Add keeps such a triple unique, so stopping at the first match is enough.
        if (entry.listener != listener || entry.type != type || (entry.capture != 0) != capture) continue;
        // The pointer is saved because entry refers to nothing valid once the element is erased.
        // The release comes last, so that code it may set off finds the entry already gone.
        CUnit* held = entry.listener;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        ReleaseReference(held);
        return true;
    }
    return false;
}

bool CListenerRegistry::HasType(const char* type) const {
    for (const CListenerEntry& entry : entries)
        if (entry.type == type) return true;
    return false;
}

void CListenerRegistryDeleter::operator()(CListenerRegistry* registry) const { delete registry; }

CListenerRegistry& ListenersOf(CObject* object) {
    CObjectSide& side = object->EditSide();
    // Made on first use, so objects without listeners carry no registry. The returned reference
    // ends when ForgetEventListeners runs on the object.
    if (side.listenerRegistry == nullptr) side.listenerRegistry.reset(new CListenerRegistry);
    return *side.listenerRegistry;
}

void ForgetEventListeners(CObject* object) {
    // An object without side data has no listeners, and asking EditSide for it here would serve no
    // purpose.
    if (!object->HasSide()) return;
    // Taken off the object first: releasing a function can reach the object again.
    auto registry = std::move(object->EditSide().listenerRegistry);
    // The listeners are released here, when the object no longer shows a registry. Code reached
    // from a release cannot find the list that is being destroyed.
    registry.reset();
}

bool DispatchEventToListeners(CObject* object, CUnit* event) {
    // The type id is tested before the cast below, which does no checking itself.
    if (object == nullptr || event == nullptr || event->GetTypeId() != kTypeEvent) return false;
    const char* type = static_cast<CEvent*>(event)->EventType();
    CListenerRegistry* registry = object->Side().listenerRegistry.get();
    if (type == nullptr || registry == nullptr) return false;
    bool queued = false;
    // This walks the live list, so nothing called inside the loop may add or remove listeners on
    // the same object. Capture is not compared: a function registered both with and without it is
    // queued twice.
    for (const CListenerEntry& entry : registry->entries) {
        if (entry.type != type) continue;
        QueueListenerCall(entry.listener, event);
        queued = true;
    }
    return queued;
}

void RegisterEventMethods(CUnit* prototype) {
    static bool registered = false;
    // The descriptors of all kinds name this function, but the rows go only to the first prototype
    // passed in; later calls change nothing.
    if (registered) return;
    registered = true;
    RegisterMethodTable(prototype, kEventMethods);
}
