// Fakes for the neighbours of the frame code generation: an event-script registry kept per object
// (FakeEventScripts), the names, records and class scripts of the export walk (FakeExportWalk) and a
// compiler that turns nothing but element references into records (FakeCompiler). Each installs
// itself on construction and puts the plain hooks back when it goes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codegen/frame_code_hooks.h"
#include "codegen/timeline_passes.h"
#include "core/code_string.h"
#include "object/document_types.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "shell/startup.h"
#include "swf/swf_action.h"
#include "swf/swf_record.h"
#include "timeline/timeline_passes.h"
#include "values/value_units.h"

namespace frame_code_test {

inline void EnsureSetup() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        RegisterFileTypes();
        return true;
    }();
    (void)done;
}

// A held unit, released when the holder goes.
template <class T>
class Held {
public:
    explicit Held(T* unit = nullptr) : unit_(unit) { AddReference(unit_); }
    ~Held() { ReleaseReference(unit_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return unit_; }
    T* get() const { return unit_; }
    void reset(T* unit) {
        AddReference(unit);
        ReleaseReference(unit_);
        unit_ = unit;
    }

private:
    T* unit_;
};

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
};

class FakeEventScripts {
public:
    FakeEventScripts() {
        instance_ = this;
        CEventScriptHooks hooks{};
        hooks.writeEventScripts = [](CObject* object, CCodeString& text, uint32_t selector) {
            for (const Snippet& s : instance_->entries[object])
                if (s.eventFlags & selector) text.Append(s.code.c_str());
        };
        hooks.addEventScript = [](CObject* object, CObject*, CObject*, uint32_t eventFlags, uint32_t exportMode,
                                  const char* code, const char*, uint32_t) {
            if (code != nullptr && code[0] != 0) instance_->entries[object].push_back({eventFlags, exportMode, code});
        };
        SetEventScriptHooks(hooks);
    }
    ~FakeEventScripts() {
        ResetFrameCodeHooks();
        instance_ = nullptr;
    }
    void Add(CObject* object, uint32_t eventFlags, const char* code) { entries[object].push_back({eventFlags, 0, code}); }

    std::map<CObject*, std::vector<Snippet>> entries;

private:
    static inline FakeEventScripts* instance_ = nullptr;
};

class FakeExportWalk {
public:
    FakeExportWalk() : movie(true) {
        instance_ = this;
        CExportWalkHooks hooks{};
        hooks.exportName = [](CObject* element) { return instance_->Name(instance_->names, element); };
        hooks.exportClassName = [](CObject* element) { return instance_->Name(instance_->classNames, element); };
        hooks.addSwfRecord = [](CObject*, CSwfRecord* record) { instance_->movie.AddRecord(record); };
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

    CSwfMovie movie;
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
        compiler.compileClassScript = [](CActionScript* script, CObject*, CObject*, CScriptContext*) {
            classScriptsCompiled.push_back(script->GetText());
            return classScriptsCompiled.back().find("extends") == std::string::npos;
        };
        compiler.compileStatements = [](CActionScript*, CSwfRecordList&, CObject*, int32_t, int32_t, CScriptContext*) {
            return true;
        };
        SetFrameCodeCompiler(compiler);
        classScriptsCompiled.clear();
    }
    ~FakeCompiler() { ResetFrameCodeHooks(); }

    static inline std::vector<std::string> classScriptsCompiled;
};

// The encoded bytes of a record.
inline std::vector<uint8_t> Bytes(CSwfRecord& record) {
    CByteStream stream;
    record.Write(stream);
    return std::vector<uint8_t>(stream.data, stream.data + stream.length);
}

}  // namespace frame_code_test
