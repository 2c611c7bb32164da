/*
 * Keeps named script data between runs in one store object that is backed by one file. getLocal
 * gives a script its own copy of the stored data and remembers the serialised form of that copy.
 * flush enters the copy in the store and rewrites the file, and an instance that is destroyed with
 * changed data flushes itself. The store and its path are globals shared by all instances.
 */
#include "values/runtime/shared_object.h"

#include <cstring>
#include <memory>

#include "core/object_file.h"
#include "object/document_file.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "object/unit_messages.h"
#include "platform/files.h"
#include "values/value_units.h"

namespace {

const CUnitClass kSharedObjectClass = {
    kTypeSharedObject, "SharedObject", nullptr, nullptr, nullptr, "Object", 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterSharedObjectMethods,
};

// Null until GetSharedObjectStore first needs it.
CObject* g_store = nullptr;
CString g_storePath;

const char* StorePath() {
    // An empty path means that none is chosen yet. The default is then built once, and its folder
    // is created so that the file can be written there later.
    if (g_storePath.length == 0) {
        CString folder(UserDataFolder());
        SysMakeFolder(folder.data);
        folder += "/data.object";
        g_storePath = folder;
    }
    return g_storePath.data;
}

// The saved form of an object's properties, to tell whether they changed.
std::string SavedState(CObject* object) {
    // A missing object and one that cannot be serialised both give an empty string, so the two
    // compare as equal.
    if (object == nullptr) return std::string();
    CObjectFile file;
    if (!BuildObjectFile(file, object, "", false)) return std::string();
    // The length is passed along so that a zero byte in the body does not end the copy.
    return std::string(reinterpret_cast<const char*>(file.body.data), static_cast<size_t>(file.body.length));
}

CSharedObject* Me(CUnit* self) { return static_cast<CSharedObject*>(self); }

}  // namespace

CObject* GetSharedObjectStore() {
    if (g_store != nullptr) return g_store;
    g_store = static_cast<CObject*>(CreateObjectByName("Object", nullptr));
    // Only this global holds the store, and ResetSharedObjectStore destroys it explicitly.
    SetNotCounted(g_store);
    const char* path = StorePath();
    // Without a file the store starts empty and is only told its file name.
    if (FileExists(path))
        g_store->LoadFile(path);
    else
        g_store->SetFileName(path, 0);
    return g_store;
}

void ResetSharedObjectStore(const char* path) {
    // Pointers obtained earlier from GetSharedObjectStore are invalid after this.
    if (g_store != nullptr) DestroyUnit(g_store);
    g_store = nullptr;
    g_storePath = path != nullptr ? path : "";
}

CSharedObject::CSharedObject(uint32_t flags) : CObject(flags) {
    AddType(kTypeSharedObject);
    AddClassName("SharedObject");
}

const CUnitClass& CSharedObject::Class() const { return kSharedObjectClass; }

CUnit* CSharedObject::Clone(uint32_t flags) {
    // storeName and savedState are not copied. The clone therefore has no name, so Flush returns
    // false for it and its destruction writes nothing.
    CSharedObject* copy = new CSharedObject(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

void CSharedObject::PreDestroy() {
    // Only a changed instance is written, so an old copy dropped late cannot overwrite newer data.
    if (storeName.length > 0 && SavedState(DataObject()) != savedState) Flush();
    // Comes last because the check above still has to read the data property.
    CObject::PreDestroy();
}

CObject* CSharedObject::DataObject() {
    const int32_t index = FindProperty("data");
    // A script can remove "data" or put something else there, so callers must expect null.
    if (index < 0) return nullptr;
    CUnit* data = PropertyValue(index);
    return data != nullptr && data->IsObject() ? static_cast<CObject*>(data) : nullptr;
}

bool CSharedObject::Flush() {
    CObject* data = DataObject();
    if (data == nullptr || storeName.length == 0) return false;
    CObject* store = GetSharedObjectStore();
    store->SetPropertyUnit(storeName.data, data, kPropInterned, nullptr);
    CObjectFile file;
    const char* path = StorePath();
    // The whole store is written, so the data under all other names goes into the file as well.
    if (!BuildObjectFile(file, store, path, false) || !WriteObjectFileSafely(file, path)) return false;
    // Updated only after a successful write. After a failure the instance still counts as changed,
    // and PreDestroy tries again.
    savedState = SavedState(data);
    return true;
}

CSharedObject* CSharedObject::GetLocal(const char* name, CScriptContext* ctx) {
    CString text(name);
    // Control characters and " # % & ' , : ; < > ? \ ~ are refused; "/" is allowed.
    for (int32_t i = 0; i < text.length; ++i) {
        // Unsigned, so that bytes from 128 up are not taken for control characters: 0xC3 is 195
        // here, not -61.
        const unsigned char c = static_cast<unsigned char>(text.data[i]);
        if (c < 32 || strchr("\"#%&',:;<>?\\~", c) != nullptr) {
            ReportUnitError(ctx, "Invalid shared object name");
            return nullptr;
        }
    }
    CSharedObject* instance = new CSharedObject(1);
    CObject* data = static_cast<CObject*>(CreateObjectByName("Object", ctx));
    CObject* store = GetSharedObjectStore();
    const int32_t stored = store->FindProperty(text.data);
    if (stored >= 0) {
        CUnit* kept = store->PropertyValue(stored);
        // The script works on a copy, so its changes reach the store only through Flush.
        if (kept != nullptr && kept->IsObject()) static_cast<CObject*>(kept)->CopyPropertiesTo(data, 58);
    }
    instance->DeclareVariable("data", data);
    instance->storeName = text;
    // Taken after the copy, so an instance that is never changed compares as equal and is not
    // written when destroyed.
    instance->savedState = SavedState(data);
    return instance;
}

namespace {

// The optional localpath and secure arguments are accepted but have no effect.
CUnit* SO_getLocal(CUnit*, CMethodCall& call) {
    CSharedObject* instance = CSharedObject::GetLocal(call.ArgText(0), call.ctx);
    return instance != nullptr ? instance : GetNullUnit();
}

CUnit* SO_flush(CUnit* self, CMethodCall&) { return NewBooleanUnit(Me(self)->Flush()); }

CUnit* SO_clear(CUnit* self, CMethodCall&) {
    // Empties only the instance's data; the file follows at the next flush or when the instance is
    // destroyed.
    if (CObject* data = Me(self)->DataObject()) data->ClearProperties();
    return GetNullUnit();
}

const MethodRow kSharedObjectMethods[] = {
    {"getLocal", &SO_getLocal, 1, 3, "name,[localpath[,secure]]", -1},
    {"flush", &SO_flush, 0, 0, "", -1},
    {"clear", &SO_clear, 0, 0, "", -1},
};

}  // namespace

void RegisterSharedObjectMethods(CUnit* prototype) { RegisterMethodTable(prototype, kSharedObjectMethods); }
