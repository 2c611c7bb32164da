// The classes of one Flash 9 export: the class name of every element that exports code and the
// children each class creates (its export dependencies), recorded while the class-script walk runs,
// and the texts built from them: the child creation lines of a constructor, the classes of the
// children as ActionScript 3 source, and the placement records of the children for the frame player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codegen/as3_class_source.h"

class CCodeString;
class CEventScripts;
class CObject;
class CStringList;

// One export dependency: the element and its kind word (2: a display child added with addChild).
struct CAs3Dependency {
    CObject* element = nullptr;
    int32_t kind = 0;
};

// Starts recording for an export whose names in use are given (they must outlive the recording);
// EndAs3Classes forgets everything. Outside a recording the recorder answers no class name.
void BeginAs3Classes(CStringList& used);
void EndAs3Classes();
// The element's class name ("C" + its name, unique), assigned on first use.
const char* As3ClassNameOf(CObject* element);
// Records a dependency of the parent once.
void AddAs3Dependency(CObject* parent, CObject* element, int32_t kind);
const std::vector<CAs3Dependency>& As3Dependencies(CObject* parent);
// Installs the recorder into the class-script walk.
void InstallAs3ClassRecorder();

// The export variable name of an element.
std::string As3ExportName(CObject* element);
// The child creation lines of the parent's constructor ("_elements.root = this;" first for the
// document).
void WriteChildCreation(CObject* parent, bool document, CCodeString& text);
// The classes of the parent's children (and theirs, depth first) as ActionScript 3 source.
void WriteChildClasses(CEventScripts& registry, CObject* parent, CCodeString& text,
                       const std::vector<CAs3Timeline::Child>& players);
// The frame's part of the document's frame player: its scripts become the method "onFrame" + index
// (translated for the mode), called from the frame step when the frame is the current one. True when
// the frame has records or scripts, so that the document needs the player.
bool WriteAs3FrameCode(CEventScripts& registry, CObject* document, CObject* frame, int32_t index, int32_t mode);
// The placement records of the document's children in its built frames.
std::vector<CAs3Timeline::Child> CollectPlayerRecords(CObject* document, CObject* frames);
