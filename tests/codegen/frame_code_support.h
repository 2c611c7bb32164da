// Shared set-up of the frame code tests: an export copy as the export walk prepares it, with its
// event-script registry and its SWF export attached, so that the frame code reaches the program's own
// registry, export names, instance paths and AVM1 compiler.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "codegen/frame_code_hooks.h"
#include "core/byte_stream.h"
#include "elements/image.h"
#include "export/swf8_export.h"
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
    ~ExportCopy() {
        if (prepared_) Swf8ExportSteps().endRun(movie.get());
        AttachSwfExport(movie.get(), nullptr);
    }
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
    // The names, instance paths and class names the SWF 8 export gives, until the copy goes.
    void PrepareAsExported() {
        Swf8ExportSteps().prepare(movie.get(), ex.movie.get(), nullptr);
        prepared_ = true;
    }
    CSwfRecordList& Records() { return ex.movie->list; }

    Held<CMovie> movie;
    CSwfExport ex;

private:
    bool prepared_ = false;
};

// The encoded bytes of a record.
inline std::vector<uint8_t> Bytes(CSwfRecord& record) {
    CByteStream stream;
    record.Write(stream);
    return std::vector<uint8_t>(stream.data, stream.data + stream.length);
}

}  // namespace frame_code_test
