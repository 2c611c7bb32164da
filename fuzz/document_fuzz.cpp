// libFuzzer target: any bytes loaded as a document through the real loader, from memory: the object
// file, the root's class, every object and container record, the version conversions, the
// after-loading passes and the load-file path.
#include "core/archive.h"
#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/document_types.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "values/value_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kScratchFolders | fuzz::kPrototypes | fuzz::kFileTypes | fuzz::kScripts);
    CObject* object = LoadObjectFromMemory(data, fuzz::Size(size), "fuzz.vorp");
    if (object != nullptr) DestroyUnit(object);
    ReleaseDeferred();
    CloseAllArchives();
    return 0;
}
