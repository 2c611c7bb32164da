// Fakes for the neighbours of the frame code generation: an event-script registry kept per object
// (FakeEventScripts), the names, records and class scripts of the export walk (FakeExportWalk) and a
// compiler that turns nothing but element references into records (FakeCompiler). Each installs
// itself on construction and puts the plain hooks back when it goes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codegen/frame_code_hooks.h"
#include "codegen/timeline_passes.h"
#include "core/code_string.h"
#include "object/document_types.h"
#include "object/object.h"
#include "timeline/timeline_support.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "shell/startup.h"
#include "swf/swf_action.h"
#include "swf/swf_record.h"
#include "timeline/timeline_passes.h"
#include "values/value_units.h"

namespace frame_code_test {

using timeline_test::EnsureSetup;
using timeline_test::Held;

template <class T = CObject>
T* Create(const char* className) {
    CUnit* unit = CreateObjectByName(className, nullptr);
    EXPECT_NE(unit, nullptr) << className;
    return dynamic_cast<T*>(unit);
}

struct Snippet {
    uint32_t eventFlags;
    uint32_t exportMode;
    std::string code;
    std::string handlerName;
};

class FakeEventScripts {
public:
    FakeEventScripts() {
        EnsureSetup();  // start-up installs the real hooks: the fakes go in after it
        instance_ = this;
        CEventScriptHooks hooks{};
        hooks.writeEventScripts = [](CObject* object, CCodeString& text, uint32_t selector) {
            for (const Snippet& s : instance_->entries[object])
                if (s.eventFlags & selector) text.Append(s.code.c_str());
        };
        hooks.addEventScript = [](CObject* object, CObject*, CObject*, uint32_t eventFlags, uint32_t exportMode,
                                  const char* code, const char* handlerName, uint32_t) {
            if (code != nullptr && code[0] != 0)
                instance_->entries[object].push_back({eventFlags, exportMode, code, handlerName ? handlerName : ""});
        };
        hooks.forEachEventScript = [](CObject* object, uint32_t bit, EventScriptVisitor visit, void* user) {
            for (const Snippet& s : instance_->entries[object])
                if (s.eventFlags & bit) visit(user, s.code.c_str(), s.handlerName.c_str());
        };
        hooks.usedAddonClassCount = [](CObject*) { return static_cast<int32_t>(instance_->addons.size()); };
        hooks.usedAddonClassAt = [](CObject*, int32_t i) { return instance_->addons[static_cast<size_t>(i)]; };
        SetEventScriptHooks(hooks);
    }
    ~FakeEventScripts() {
        ResetFrameCodeHooks();
        instance_ = nullptr;
    }
    void Add(CObject* object, uint32_t eventFlags, const char* code, const char* handlerName = "") {
        entries[object].push_back({eventFlags, 0, code, handlerName});
    }

    std::map<CObject*, std::vector<Snippet>> entries;
    std::vector<CAddonClassRecords> addons;  // owned by the test

private:
    static inline FakeEventScripts* instance_ = nullptr;
};

class FakeExportWalk {
public:
    FakeExportWalk() : movie(new CSwfMovie(true)) {
        EnsureSetup();
        instance_ = this;
        CExportWalkHooks hooks{};
        hooks.exportName = [](CObject* element) { return instance_->Name(instance_->names, element); };
        hooks.exportClassName = [](CObject* element) { return instance_->Name(instance_->classNames, element); };
        hooks.addSwfRecord = [](CObject*, CSwfRecord* record) { instance_->movie->AddRecord(record); };
        hooks.exportSwfGetUrl = [](CObject*, int32_t width, int32_t height, const char* url, const char* target) {
            auto* sprite = new CSwfSprite;
            instance_->movie->AddRecord(sprite);
            instance_->getUrlCalls.push_back(std::to_string(width) + "x" + std::to_string(height) + " " + url + " " +
                                             target);
            return sprite->characterId;
        };
        hooks.writeClassScript = [](CObject* element, CObject*, CString& text, uint32_t, CScriptContext*) {
            auto found = instance_->classScripts.find(element);
            if (found != instance_->classScripts.end()) text.Append(found->second.c_str());
        };
        SetExportWalkHooks(hooks);
    }
    ~FakeExportWalk() {
        ResetFrameCodeHooks();
        instance_ = nullptr;
    }
    const char* Name(const std::map<CObject*, std::string>& table, CObject* element) const {
        auto found = table.find(element);
        return found != table.end() ? found->second.c_str() : "";
    }

    // The export's movie; a new one for a second export (without resetting the character ids).
    void NewMovie() { movie.reset(new CSwfMovie(false)); }

    std::unique_ptr<CSwfMovie> movie;
    std::vector<std::string> getUrlCalls;  // "widthxheight url target"
    std::map<CObject*, std::string> names;                // export names
    std::map<CObject*, std::vector<std::string>> paths;   // instance path components
    std::map<CObject*, std::string> classNames;
    std::map<CObject*, std::string> classScripts;

    static FakeExportWalk* Instance() { return instance_; }

private:
    static inline FakeExportWalk* instance_ = nullptr;
};

// Element references from the paths of the FakeExportWalk: Push "_root", GetVariable, then Push name,
// GetMember for every component; an element without a path fails. Class scripts compile when they
// hold no "extends"; scripts compile to nothing.
class FakeCompiler {
public:
    FakeCompiler() {
        EnsureSetup();
        CFrameCodeCompiler compiler{};
        compiler.emitElementReference = [](CObject* element, CSwfRecordList& actions, const char*, CScriptContext*) {
            FakeExportWalk* walk = FakeExportWalk::Instance();
            if (walk == nullptr || walk->paths.count(element) == 0) return false;
            actions.Add(MakeSwfActionPushString("_root"));
            actions.Add(MakeSwfAction(0x1C));
            for (const std::string& name : walk->paths[element]) {
                actions.Add(MakeSwfActionPushString(name.c_str()));
                actions.Add(MakeSwfAction(0x4E));
            }
            return true;
        };
        // A class with "extends" is refused with a report, as the AS2 class emitter does, yet the
        // compile itself answers success.
        compiler.compileClassScript = [](CActionScript* script, CObject*, CObject*, CScriptContext* ctx) {
            classScriptsCompiled.push_back(script->GetText());
            if (classScriptsCompiled.back().find("extends") != std::string::npos) {
                ReportScriptError("Flash 8 export does not support class inheritance", ctx);
                return true;
            }
            return classScriptsCompiled.back().find("syntax error") == std::string::npos;
        };
        // A script compiles to Push of its text and Trace; an empty one to nothing.
        compiler.compileStatements = [](CActionScript* script, CSwfRecordList& actions, CObject* owner, int32_t mode,
                                        int32_t callMode, CScriptContext*) {
            compiles.push_back({owner, mode, callMode});
            const char* text = script->GetText();
            if (text == nullptr || text[0] == 0) return true;
            actions.Add(MakeSwfActionPushString(text));
            actions.Add(MakeSwfAction(0x26));
            return true;
        };
        compiler.appendMethodTemplates = [](CSwfRecordList& actions, CScriptContext*) {
            actions.Add(MakeSwfActionPushString("templates"));
            actions.Add(MakeSwfAction(0x17));
        };
        SetFrameCodeCompiler(compiler);
        classScriptsCompiled.clear();
        compiles.clear();
    }
    ~FakeCompiler() { ResetFrameCodeHooks(); }

    struct Call {
        CObject* owner;
        int32_t mode;
        int32_t callMode;
    };
    static inline std::vector<std::string> classScriptsCompiled;
    static inline std::vector<Call> compiles;
};

// The encoded bytes of a record.
inline std::vector<uint8_t> Bytes(CSwfRecord& record) {
    CByteStream stream;
    record.Write(stream);
    return std::vector<uint8_t>(stream.data, stream.data + stream.length);
}

}  // namespace frame_code_test
