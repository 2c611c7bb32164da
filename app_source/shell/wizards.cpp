/*
 * Keeps the program's wizards in one counted list that is created on first use, and offers them to
 * scripts through the Interface_ functions. Lookup goes by class name and creates a missing wizard
 * on demand. Replacing the list's content follows a fixed path: every wizard is asked to agree,
 * windows are closed, then the list is emptied and filled again. SetWizard is the exception, as it
 * swaps the content without asking or closing.
 */
#include "shell/wizards.h"

#include "object/array.h"
#include "object/document_types.h"
#include "object/method_call.h"
#include "object/type_registry.h"
#include "shell/main_loop.h"
#include "shell/window_registry.h"
#include "values/value_units.h"

namespace {

CArray* g_wizards = nullptr;

// A null unit or one that is not an object gives null, so callers need a single test.
CObject* AsObject(CUnit* unit) { return unit != nullptr && unit->IsObject() ? static_cast<CObject*>(unit) : nullptr; }

}  // namespace

CArray* GetWizardList() {
    if (g_wizards == nullptr) {
        g_wizards = new CArray(true);
        // This reference is the list's own hold on life; ReleaseWizardList gives it back.
        AddReference(g_wizards);
    }
    return g_wizards;
}

void ReleaseWizardList() {
    if (g_wizards == nullptr) return;
    CArray* list = g_wizards;
    // The global is cleared before the release, so code run by the items' destruction cannot reach
    // the dying list. A later GetWizardList starts a new one.
    g_wizards = nullptr;
    ReleaseReference(list);
}

int32_t CountWizards() { return GetWizardList()->Count(); }

bool IsWizard(const char* className) { return GetWizardList()->FindByClassName(className) != nullptr; }

CObject* GetOrCreateWizard(const char* className, CScriptContext* ctx) {
    CArray* list = GetWizardList();
    if (CUnit* found = list->FindByClassName(className)) return AsObject(found);
    CUnit* made = CreateObjectByName(className, ctx);
    CObject* wizard = AsObject(made);
    if (wizard == nullptr) {
        if (made != nullptr) {
            // Taking and dropping a reference disposes of a unit that is not an object and that
            // nobody holds.
            AddReference(made);
            ReleaseReference(made);
        }
        return nullptr;
    }
    // The list takes the wizard first, then the default name is given.
    list->AddUnit(wizard, -1, 0);
    wizard->SetDefaultName();
    return wizard;
}

CObject* OpenWizard(const char* className, CScriptContext* ctx) {
    CObject* wizard = GetOrCreateWizard(className, ctx);
    if (wizard != nullptr && !IsShownInWindow(wizard)) {
        // The wizard was listed just before, so this covers it along with the others. Only windows
        // close; the wizards stay in the list.
        CloseWizards();
        // Three rounds, so that the closed windows are gone.
        for (int i = 0; i < 3; ++i) PumpMessages();
        wizard->Open();
    }
    return wizard;
}

CObject* NewWizard(const char* className, CScriptContext* ctx) {
    if (!QueryCloseWizards()) return nullptr;
    // With the list empty, the lookup that follows cannot find an old wizard and has to create
    // one.
    ClearWizards();
    CObject* wizard = GetOrCreateWizard(className, ctx);
    if (wizard != nullptr) {
        wizard->SetDefaultName();
        // Naming it counts as no change by the person, so a fresh wizard does not ask to be saved.
        wizard->modified = false;
    }
    return wizard;
}

CObject* LoadWizard(const char* fileName) {
    // Asked before loading: a refusal leaves the list as it was. A file that fails to load also
    // leaves it untouched.
    if (!QueryCloseWizards()) return nullptr;
    CObject* loaded = LoadObjectFile(fileName, false);
    if (loaded != nullptr) SetWizard(loaded);
    return loaded;
}

// Null simply empties the list.
void SetWizard(CObject* object) {
    CArray* list = GetWizardList();
    // Held while the list lets go of its items (the object may be one of them).
    if (object != nullptr) AddReference(object);
    list->ClearArray(0);
    if (object != nullptr) {
        list->AddUnit(object, -1, 0);
        ReleaseReference(object);
    }
}

void CloseWizards() {
    CArray* list = GetWizardList();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (CObject* wizard = AsObject(list->ItemAt(i))) CloseWindowsOf(wizard, nullptr);
}

void ClearWizards() {
    CloseWizards();
    GetWizardList()->ClearArray(0);
}

// Stops at the first refusal, so wizards further on are not asked. An empty list agrees.
bool QueryCloseWizards() {
    CArray* list = GetWizardList();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (CObject* wizard = AsObject(list->ItemAt(i)); wizard != nullptr && !wizard->QuerySave()) return false;
    return true;
}

// No class answers that it is active: no wizard counts as the active one.
CObject* GetActiveWizard() { return nullptr; }

CUnit* Interface_isWizard(CUnit*, CMethodCall& call) { return NewBooleanUnit(IsWizard(call.ArgText(0))); }
CUnit* Interface_getWizard(CUnit*, CMethodCall& call) { return GetOrCreateWizard(call.ArgText(0), call.ctx); }
CUnit* Interface_openWizard(CUnit*, CMethodCall& call) { return OpenWizard(call.ArgText(0), call.ctx); }
CUnit* Interface_newWizard(CUnit*, CMethodCall& call) { return NewWizard(call.ArgText(0), call.ctx); }
CUnit* Interface_loadWizard(CUnit*, CMethodCall& call) { return LoadWizard(call.ArgText(0)); }

CUnit* Interface_setWizard(CUnit*, CMethodCall& call) {
    // An argument that is not an object is ignored; the present wizards stay.
    if (CObject* object = AsObject(call.Arg(0))) SetWizard(object);
    return nullptr;
}

CUnit* Interface_countWizards(CUnit*, CMethodCall&) { return NewNumberUnit(CountWizards()); }

CUnit* Interface_clearWizards(CUnit*, CMethodCall&) {
    ClearWizards();
    return nullptr;
}

CUnit* Interface_closeWizards(CUnit*, CMethodCall&) {
    CloseWizards();
    return nullptr;
}

CUnit* Interface_getMenuWizard(CUnit*, CMethodCall& call) { return GetOrCreateWizard("MenuElement", call.ctx); }
CUnit* Interface_getSongPlayerWizard(CUnit*, CMethodCall& call) { return GetOrCreateWizard("SongPlayer", call.ctx); }
CUnit* Interface_LotixWizard(CUnit*, CMethodCall& call) { return GetOrCreateWizard("Lotix", call.ctx); }
