// libFuzzer target: any bytes as a script: the preprocessor and the statement splitter, the lexer,
// the compiler and a run bounded by small iteration and recursion limits.
#include <string>

#include "core/text_string.h"
#include "fuzz_common.h"
#include "object/cycle_collector.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/builtins.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "values/value_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kScratchFolders | fuzz::kPrototypes | fuzz::kScripts, [] {
        // Texts stop at 16 MB, so that a doubling loop meets the limit instead of the memory limit.
        SetMaxTextLength(16 << 20);
        // Nothing leaves the process.
        GetBuiltinServices().openAddress = [](const char*) { return true; };
    });
    // The text ends at its first zero byte, as a script text does.
    std::string source(reinterpret_cast<const char*>(data), size);
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(source.c_str());
    CObject* root = new CObject(0);
    AddReference(root);
    root->SetName("root", 0);
    {
        CScriptContext ctx;
        ctx.maxIterations = 2000;
        ctx.maxRecursions = 40;
        RunScript(script, nullptr, root, 0, &ctx);
    }
    ReleaseDeferred();
    ReleaseReference(root);
    ReleaseReference(script);
    ReleaseDeferred();
    CollectCycles();
    return 0;
}
