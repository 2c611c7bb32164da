// Shared set-up of the frame code tests: an export copy as the export walk prepares it, with its
// event-script registry and its SWF export attached, so that the frame code reaches the program's own
// registry, export names, instance paths and AVM1 compiler.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "codegen/as3_classes.h"
#include "codegen/frame_code_hooks.h"
#include "core/string_list.h"
#include "core/byte_stream.h"
#include "elements/image.h"
#include "object/type_registry.h"
#include "script/event_scripts.h"
#include "swf/export_names.h"
#include "swf/swf_export.h"
#include "swf/swf_action.h"
#include "swf/swf_record.h"
#include "timeline/movie.h"
#include "timeline/timeline_support.h"

namespace frame_code_test {

using timeline_test::EnsureSetup;
using timeline_test::Held;

template <class T = CObject>
T* Create(const char* className) {
    CUnit* unit = CreateObjectByName(className, nullptr);
    EXPECT_NE(unit, nullptr) << className;
    return dynamic_cast<T*>(unit);
}

// The export mode of the Flash 8 export.
constexpr int32_t kFlash8 = 4;

// A movie being exported: the registry is the movie's (it owns it), the export is attached while the
// copy lives.
class ExportCopy {
public:
    ExportCopy() {
        EnsureSetup();
        movie.reset(Create<CMovie>("Movie"));
        movie->eventScripts = new CEventScripts(movie.get());
        AttachSwfExport(movie.get(), &ex);
    }
    ~ExportCopy() { AttachSwfExport(movie.get(), nullptr); }
    ExportCopy(const ExportCopy&) = delete;
    ExportCopy& operator=(const ExportCopy&) = delete;

    CEventScripts& Registry() { return *movie->eventScripts; }
    // Registers a Flash 8 snippet on the object.
    void Register(CObject* object, int32_t events, const char* code, const char* handlerName = "") {
        Registry().AddEventScript(object, nullptr, events, kFlash8, code, handlerName, 0);
    }
    // A new element of the class, named, appended to the parent (the movie when none).
    CImage* Add(const char* className, const char* name, CArray* parent = nullptr, bool sprite = true) {
        CImage* element = Create<CImage>(className);
        element->SetName(name, 0);
        element->SetEnableSprite(sprite);
        element->startShowFlag = true;
        (parent != nullptr ? parent : movie.get())->AddUnit(element, -1, kItemParent);
        return element;
    }
    // Export names and instance paths for the whole copy, as the walk gives them before any record.
    void AssignNames() { AssignExportPaths(ex, movie.get(), kFlash8); }
    CSwfRecordList& Records() { return ex.movie->list; }

    Held<CMovie> movie;
    CSwfExport ex;
};

// The add-on classes an export uses, as the AS2 class emission of the add-on scripts will hand them
// out: the registry keeps their names but not yet their records, so a test installs its own records
// while it lives and puts the installed answers back when it goes.
class AddonClassesInUse {
public:
    explicit AddonClassesInUse(std::vector<CAddonClassRecords> records) : installed_(EventScriptHooks()) {
        addons_ = std::move(records);
        CEventScriptHooks used{};
        used.usedAddonClassCount = [](CObject*) { return static_cast<int32_t>(addons_.size()); };
        used.usedAddonClassAt = [](CObject*, int32_t i) { return addons_[static_cast<size_t>(i)]; };
        SetEventScriptHooks(used);
    }
    ~AddonClassesInUse() {
        SetEventScriptHooks(installed_);
        addons_.clear();
    }
    AddonClassesInUse(const AddonClassesInUse&) = delete;
    AddonClassesInUse& operator=(const AddonClassesInUse&) = delete;

    const CAddonClassRecords& At(size_t i) const { return addons_[i]; }

private:
    CEventScriptHooks installed_;
    static inline std::vector<CAddonClassRecords> addons_;
};

// The class names the class writer gives elements (C and the name), recorded while this lives.
class ClassNames {
public:
    ClassNames() { BeginAs3Classes(used_); }
    ~ClassNames() { EndAs3Classes(); }
    ClassNames(const ClassNames&) = delete;
    ClassNames& operator=(const ClassNames&) = delete;

private:
    CStringList used_;
};

// The encoded bytes of a record.
inline std::vector<uint8_t> Bytes(CSwfRecord& record) {
    CByteStream stream;
    record.Write(stream);
    return std::vector<uint8_t>(stream.data, stream.data + stream.length);
}

}  // namespace frame_code_test
