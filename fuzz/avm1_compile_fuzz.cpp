// libFuzzer target: any text compiled for the Flash 8 export. The records must keep the structure
// rules (branches on record boundaries inside their block, With and function sizes covering whole
// records), and nothing may stop the program.
#include <string>
#include <vector>

#include "avm1_structure.h"
#include "codegen/avm1_compiler.h"
#include "core/byte_stream.h"
#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "swf/swf_record.h"
#include "values/value_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kScratchFolders | fuzz::kPrototypes | fuzz::kScripts);
    std::string source(reinterpret_cast<const char*>(data), size);
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(source.c_str());
    {
        CSwfRecordList actions;
        CScriptContext ctx;
        CompileStatementsToAvm1(script, nullptr, 0, 0, actions, nullptr, 4, 0, kAvm1AllBranches, &ctx);
        CSwfRecordList classes;
        TakeAs2ClassRecords(classes);
        CByteStream bytes;
        actions.WriteAll(bytes);
        std::string problem = avm1_structure::Check(std::vector<uint8_t>(bytes.data, bytes.data + bytes.length));
        if (!problem.empty()) {
            fprintf(stderr, "structure: %s\n", problem.c_str());
            abort();
        }
    }
    ReleaseReference(script);
    ReleaseDeferred();
    return 0;
}
