/*
 * Answers scripts that ask about the stage, the player and the pointer. Stage reads its size and
 * frame rate through a table of function pointers, g_projects, which starts with defaults and
 * which the owner of projects overrides through SetProjectServices. Capabilities answers from a
 * table that is filled once, partly with fixed values and partly with values measured on the
 * machine. ExternalInterface reports itself as unavailable, and Mouse hides or restores the
 * pointer through the same project services.
 */
#include "values/runtime/stage.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/drawing.h"
#include "core/process.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "platform/clipboard.h"
#include "values/runtime/project_services.h"

namespace {

constexpr uint64_t kStaticCaps = kCapPlainData | kCapShared;
constexpr int32_t kEveryMode = -1;

// Declared ahead because the class descriptors below take the addresses of these two functions.
void RegisterExternalInterfaceMethods(CUnit* prototype);
void RegisterMouseMethods(CUnit* prototype);

const CUnitClass kStageClass = {
    kTypeStage, "Stage", nullptr, nullptr, nullptr, "Object", 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kCapabilitiesClass = {
    kTypeCapabilities, "Capabilities", nullptr, nullptr, nullptr, nullptr, 0, 0, kStaticCaps, kDefaultDisplayColor,
    nullptr, nullptr,
};
const CUnitClass kExternalInterfaceClass = {
    kTypeExternalInterface, "ExternalInterface", nullptr, nullptr, nullptr, nullptr, 0, 0, kStaticCaps,
    kDefaultDisplayColor, nullptr, &RegisterExternalInterfaceMethods,
};
const CUnitClass kMouseClass = {
    kTypeMouse, "Mouse", nullptr, nullptr, nullptr, nullptr, 0, 0, kStaticCaps, kDefaultDisplayColor, nullptr,
    &RegisterMouseMethods,
};

// ---------------------------------------------------------------------------------------------
// The project services until the timeline installs its own

double NoSize(CObject*) { return 0; }
double DefaultFrameRate(CObject*) { return 20; }
void IgnoreFrameRate(CObject*, double) {}
void IgnoreCursor(CObject*, bool) {}

// Every member points to a function from the start and Take never stores null, so callers use the
// members without a test.
CProjectServices g_projects = {&NoSize, &NoSize, &DefaultFrameRate, &IgnoreFrameRate, &IgnoreCursor};

template <class F>
void Take(F& member, F given) {
    if (given != nullptr) member = given;
}

// ---------------------------------------------------------------------------------------------
// Capabilities

struct Capability {
    // The name is matched exactly, including case. The value is handed to scripts as it is, so
    // every read gives the same unit.
    std::string name;
    CUnit* value;
};

std::vector<Capability>& CapabilityTable() {
    static std::vector<Capability>* table = new std::vector<Capability>;  // lives for the whole run
    return *table;
}

void AddBoolean(const char* name, bool value) { AddCapability(name, NewBooleanUnit(value)); }
void AddText(const char* name, const char* value) { AddCapability(name, NewStringUnit(value)); }

// ---------------------------------------------------------------------------------------------
// ExternalInterface and Mouse methods

CUnit* Nothing(CUnit*, CMethodCall&) { return nullptr; }

void RegisterExternalInterfaceMethods(CUnit* prototype) {
    // The two numbers of a row are the fewest and the most arguments, with -1 for no upper limit:
    // call accepts any number, addCallback exactly two. Both do nothing and return null.
    static const MethodRow rows[] = {
        {"call", &Nothing, 0, -1, "", kEveryMode},
        {"addCallback", &Nothing, 2, 2, "", kEveryMode},
    };
    RegisterMethodTable(prototype, rows);
}

// Null when the call has no script context or the context has no project, so callers have to test
// the result.
CObject* ContextProject(CMethodCall& call) {
    return call.ctx != nullptr ? reinterpret_cast<CObject*>(call.ctx->project) : nullptr;
}

CUnit* Mouse_hide(CUnit*, CMethodCall& call) {
    // The flag keeps the project's later pointer moves from showing the cursor, and HidePointer
    // acts at once. Without a project only the immediate part happens.
    if (CObject* project = ContextProject(call)) g_projects.setCursorHidden(project, true);
    HidePointer();
    return nullptr;
}

CUnit* Mouse_show(CUnit*, CMethodCall& call) {
    // The cursor comes back with the project's next pointer move.
    if (CObject* project = ContextProject(call)) g_projects.setCursorHidden(project, false);
    return nullptr;
}

void RegisterMouseMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"hide", &Mouse_hide, 0, 0, "", kEveryMode},
        {"show", &Mouse_show, 0, 0, "", kEveryMode},
    };
    RegisterMethodTable(prototype, rows);
}

}  // namespace

// Merges member by member into what is installed now, not into the defaults. If one call gives
// only getFrameRate and a later one only setFrameRate, both stay in force.
void SetProjectServices(const CProjectServices& services) {
    Take(g_projects.boundsWidth, services.boundsWidth);
    Take(g_projects.boundsHeight, services.boundsHeight);
    Take(g_projects.getFrameRate, services.getFrameRate);
    Take(g_projects.setFrameRate, services.setFrameRate);
    Take(g_projects.setCursorHidden, services.setCursorHidden);
}

// A reference to the live table, so a caller that keeps it also sees services installed later.
const CProjectServices& ProjectServices() { return g_projects; }

// ---------------------------------------------------------------------------------------------
// Stage

CStage::CStage(uint32_t flags, bool instance) : CObject(flags) {
    AddType(kTypeStage);
    AddClassName("Stage");
    // The prototype stops here; it carries the type and the class name only.
    if (!instance) return;
    DeclareText("quality", "autohigh", kPropTyped);
    DeclareText("displayState", "normal", kPropTyped);
    DeclareText("scaleMode", "showAll", kPropTyped);
    DeclareText("align", "C", kPropTyped);
    DeclareBoolean("showMenu", true, kPropTyped);
}

const CUnitClass& CStage::Class() const { return kStageClass; }

// Passing true means that even a clone of the bare prototype gets the five default properties.
// Values that a script changed on the original are not carried over.
CUnit* CStage::Clone(uint32_t flags) { return new CStage(flags, true); }

CUnit* CStage::GetProperty(const char* name, CScriptContext* ctx) {
    // Asked of the project on every read, so a script sees the current size and rate. Without a
    // project these names are looked up like ordinary properties.
    if (CObject* project = GetProject(ctx)) {
        if (strcmp(name, "width") == 0 || strcmp(name, "stageWidth") == 0)
            return NewNumberUnit(g_projects.boundsWidth(project));
        if (strcmp(name, "height") == 0 || strcmp(name, "stageHeight") == 0)
            return NewNumberUnit(g_projects.boundsHeight(project));
        if (strcmp(name, "frameRate") == 0) return NewNumberUnit(g_projects.getFrameRate(project));
    }
    return CObject::GetProperty(name, ctx);
}

int32_t CStage::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    CObject* project = GetProject(ctx);
    if (project != nullptr && strcmp(name, "frameRate") == 0) {
        // The rate goes to the project and is not stored on this object. A null value is passed on
        // as 0, and the project decides whether to accept it.
        g_projects.setFrameRate(project, value != nullptr ? value->AsNumber(ctx) : 0);
        return -1;
    }
    // The size names are not intercepted here as frameRate is; they take the ordinary route, while
    // GetProperty goes on answering them from the project.
    return SetPropertyUnit(name, value, setFlags, ctx);
}

// ---------------------------------------------------------------------------------------------
// Capabilities, ExternalInterface, Mouse

const CUnitClass& CCapabilities::Class() const { return kCapabilitiesClass; }

CUnit* CCapabilities::GetProperty(const char* name, CScriptContext* ctx) {
    // Fills the table if nothing has done so yet, so a read does not depend on start-up order.
    CreateCapabilities();
    // The first match wins, so adding a name a second time does not replace its value.
    for (const Capability& c : CapabilityTable())
        if (c.name == name) return c.value;
    return CUnit::GetProperty(name, ctx);
}

void AddCapability(const char* name, CUnit* value) {
    // The table hands out this same unit on every read, so its life must not depend on how many
    // scripts hold it.
    SetNotCounted(value);
    CapabilityTable().push_back({name, value});
}

void CreateCapabilities() {
    // A table with anything in it counts as filled, so this has to run before other code adds a
    // capability.
    if (!CapabilityTable().empty()) return;
    AddBoolean("avHardwareDisable", true);
    AddBoolean("hasAccessibility", false);
    AddBoolean("hasAudio", true);
    AddBoolean("hasAudioEncoder", false);
    AddBoolean("hasEmbeddedVideo", false);
    AddBoolean("hasIME", false);
    AddBoolean("hasMP3", true);
    AddBoolean("hasPrinting", false);
    AddBoolean("hasScreenBroadcast", false);
    AddBoolean("hasScreenPlayback", false);
    AddBoolean("hasStreamingAudio", true);
    AddBoolean("hasStreamingVideo", true);
    AddBoolean("hasTLS", true);
    AddBoolean("hasVideoEncoder", false);
    AddBoolean("isDebugger", true);
    AddText("language", "en");
    AddBoolean("localFileReadDisable", true);
    AddText("manufacturer", "VORP Windows");
    AddText("os", WindowsVersionName());
    AddCapability("pixelAspectRatio", NewNumberUnit(1));
    AddText("playerType", "External");
    AddText("screenColor", "color");
    // The resolution and the screen values below are measured once, so a display change during the
    // run is not seen.
    AddCapability("screenDPI", NewIntegerUnit(ScreenDpiX()));
    AddCapability("screenResolutionX", NewIntegerUnit(ScreenWidth()));
    AddCapability("screenResolutionY", NewIntegerUnit(ScreenHeight()));
    AddText("version", "WIN 9,0,0,0");
    // A fixed text: its R=1024x768 and DP=72 do not follow the screen values measured above.
    AddText("serverString",
            "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=t&V=WIN%209%2C0%2C45%2C0&M=VORP%20Windows"
            "&R=1024x768&DP=72&COL=color&AR=1.0&OS=Windows%20Vista&L=en&IME=f&PT=External&AVD=f&LFD=f&WD=f&TLS=t");
}

CCapabilities* GetCapabilitiesUnit() {
    // One static unit for the whole run; callers must not delete it.
    static CCapabilities unit;
    return &unit;
}

const CUnitClass& CExternalInterface::Class() const { return kExternalInterfaceClass; }

CUnit* CExternalInterface::GetProperty(const char* name, CScriptContext* ctx) {
    // The name must not be null, since strcmp reads it.
    if (strcmp(name, "available") == 0) return NewBooleanUnit(false);
    if (strcmp(name, "objectID") == 0) return NewStringUnit("");
    return CUnit::GetProperty(name, ctx);
}

CExternalInterface* GetExternalInterfaceUnit() {
    static CExternalInterface unit;
    return &unit;
}

const CUnitClass& CMouse::Class() const { return kMouseClass; }

CMouse* GetMouseUnit() {
    static CMouse unit;
    return &unit;
}
