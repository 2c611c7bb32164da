/*
 * Gathers script add-ons from the program's "addons" folder and, on request, from the add-ons
 * archive, and puts the text of each through three passes: ActionScript 2, ActionScript 3 and
 * native. LoadAddons finds the texts and hands them one by one to CompileAddon, which makes a new
 * script unit for each pass. The ActionScript 3 pass adds to name and text lists that live as long
 * as the program. The ActionScript 2 class compiler has to be set before loading, since the first
 * pass installs whatever is set at that moment.
 */
#include "script/addons.h"

#include <cstring>
#include <string>

#include "core/archive.h"
#include "core/code_string.h"
#include "core/file.h"
#include "core/file_list.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "object/script_context.h"
#include "platform/files.h"
#include "script/action_script.h"
#include "script/as_output.h"
#include "script/engine_entry.h"

namespace {

// The later of the two separators wins, so "a/b\c.addon" gives "c.addon"; a path without either
// comes back whole.
const char* FileNamePart(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* backslash = strrchr(path, '\\');
    if (backslash && (!slash || backslash > slash)) slash = backslash;
    return slash ? slash + 1 : path;
}

bool HasAddonExtension(const char* name) {
    const char* dot = strrchr(name, '.');
    return dot && CompareNoCase(dot + 1, "addon") == 0;
}

// A fresh script unit holding the text for one pass, held while the pass runs.
CActionScript* NewPassScript(const char* text) {
    // The caller owns the reference taken here and gives it back with ReleaseReference when the
    // pass ends.
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text);
    return script;
}

// Each pass starts with no errors counted, so a failure in one add-on or pass cannot make the later
// ones fail too.
void StartPass(CScriptContext* ctx) { ctx->errorCount = 0; }

}  // namespace

CStringList& AddonClassNames() {
    static CStringList names;
    return names;
}

CStringList& AddonClassTexts() {
    static CStringList texts;
    return texts;
}

CStringList& AddonAs2ClassNames() {
    static CStringList names;
    return names;
}

namespace {
ActionScript2ClassCompiler g_addonAs2ClassCompiler = nullptr;
}  // namespace

void SetAddonAs2ClassCompiler(ActionScript2ClassCompiler compiler) { g_addonAs2ClassCompiler = compiler; }

void CompileAddon(const char* text, CScriptContext* ctx) {
    if (!text) text = "";
    // ActionScript 2: compiled and lowered; the lowering hands each class to the add-on class emitter.
    StartPass(ctx);
    CActionScript* script = NewPassScript(text);
    // The hook has to stay set through EngineLower, where the classes are handed over, and is then
    // cleared to null rather than put back to an earlier value.
    SetActionScript2ClassCompiler(g_addonAs2ClassCompiler);
    if (EngineCompile(script, kExportFlash8, ctx)) EngineLower(script, kExportFlash8, ctx);
    SetActionScript2ClassCompiler(nullptr);
    ReleaseReference(script);

    // ActionScript 3: the classes' source is kept for the export.
    StartPass(ctx);
    script = NewPassScript(text);
    if (EngineCompile(script, kExportFlash9Abc, ctx)) {
        CCodeString scratch;
        scratch.exportMode = kExportFlash9Abc;
        CExportScriptParts parts(kPartsClassesApart);
        script->WriteActionScript(&script->Runtime().statements, scratch, kExportFlash9Abc, nullptr, nullptr, &parts, 0,
                                  ctx);
        // Each class adds one entry to both lists, an empty text if it has none, so that an index
        // means the same class in both.
        for (int32_t i = 0; i < parts.classNames.Count(); ++i) {
            AddonClassNames().Add(parts.classNames.GetAt(i));
            AddonClassTexts().Add(i < parts.classTexts.Count() ? parts.classTexts.GetAt(i) : "");
        }
    }
    ReleaseReference(script);

    // Native: run once for the script unit itself.
    StartPass(ctx);
    script = NewPassScript(text);
    if (EngineCompile(script, kExportEditor, ctx)) EngineExecute(script, script, ctx);
    ReleaseReference(script);
}

void LoadAddons(bool includeArchive) {
    // One context serves all add-ons; between passes only its error count is reset.
    CScriptContext ctx;
    CStringList loaded;
    std::string folder = ProgramSubFolder("addons");
    if (SysIsFolder(folder.c_str())) {
        CFileList list;
        list.folder = folder.c_str();
        std::string pattern = folder + "/*.addon";
        list.FindFiles(pattern.c_str());
        for (int32_t i = 0; i < list.Count(); ++i) {
            std::string name = list.Entry(i).name;
            std::string path = list.FullPath(i);
            CString text;
            if (!text.LoadFromFile(path.c_str())) text.Empty();
            ctx.file = path.c_str();
            CompileAddon(text.data, &ctx);
            loaded.Add(name.c_str());
        }
    }
    if (includeArchive) {
        CArchiveFile& archive = AddonsArchive();
        if (archive.open) {
            for (int32_t i = 0; i < archive.Count(); ++i) {
                const char* entry = archive.entryNames.GetAt(i);
                // A folder add-on replaces an archive entry with the same file name: "tools.addon"
                // on disk hides "sub/Tools.addon" here. Archive names are not added to the list,
                // so they don't hide one another.
                if (!entry || !HasAddonExtension(entry) || loaded.FindNoCase(FileNamePart(entry)) >= 0) continue;
                CFile memory(2);
                if (!archive.ExtractToMemory(memory, i)) continue;
                CString text;
                const char* bytes = reinterpret_cast<const char*>(memory.memory.data);
                int32_t n = memory.memory.length;
                // Compressed entries carry one zero byte after the file.
                while (n > 0 && bytes[n - 1] == 0) --n;
                // An entry that is empty or all zeros leaves the text empty but is still compiled.
                if (n > 0) text.AssignBytes(n, bytes);
                ctx.file = entry;
                CompileAddon(text.data, &ctx);
            }
        }
    }
}
