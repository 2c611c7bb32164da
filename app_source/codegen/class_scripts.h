// The class-script walk: before any export mode writes code (and before a preview run), the export
// copy is walked and every object registers the code it contributes to its class with the event-script
// registry: constructor code, member variables and functions, enter-frame code, globals and class
// definitions. Classes answer through rows registered by type id and merged along the type chain (the
// most derived row wins slot by slot), as the SWF export walk does.
//
// Display elements contribute their property, physics, clone, reset and scroll-tile code here.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

class CArray;
class CEventScripts;
class CImage;
class CObject;
class CProject;
class CScriptContext;

// What one walk carries down the tree.
struct CClassScriptWalk {
    CEventScripts* registry = nullptr;
    CObject* exportCopy = nullptr;
    int32_t mode = 0;   // export-mode bits
    int32_t flags = 0;  // 0x1 asset files may be written now; 0x4 leave out shared template text
    CScriptContext* ctx = nullptr;
    double secondsPerFrame = 0.05;
    // Every object is entered once per walk (property links may form cycles).
    std::unordered_set<const CObject*> entered;
    // The physics template's section for the mode with its time step in place, read at most once per walk.
    bool physicsTemplateRead = false;
    bool physicsTemplateFound = false;
    std::string physicsTemplate;
};

struct CClassScriptRow {
    // The class-script operation: registers the unit's code (holder: the class holder; parent: the
    // element whose code is being assembled).
    void (*assemble)(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent);
    // Whether the walk enters the unit's properties and children in the walk's mode.
    bool (*enters)(CObject* unit, int32_t mode);
    // The class's own child code (assets and the code of their parts); flags masked to 0x1.
    void (*childCode)(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent);
};

// Registers (or merges into) the row of a type id; null slots keep the less derived rows' answers.
void RegisterClassScriptRow(int32_t typeId, const CClassScriptRow& row);
// The merged row of the unit's class.
const CClassScriptRow& ClassScriptRowOf(CObject* unit);

// What the Flash 9 class writer fills in: an element's class name and the export dependencies of its
// parent's class. Until then there is no class name and no dependency is recorded.
struct CClassScriptRecorder {
    void (*addExportDependency)(CObject* parent, CObject* element, int32_t kind);
    const char* (*className)(CObject* element);
};
void SetClassScriptRecorder(const CClassScriptRecorder& recorder);
const CClassScriptRecorder& ClassScriptRecorder();

// ---- the walk ----
// Walks the export copy (or run copy) for the export mode, registering into its registry (made when
// the copy has none).
void AssembleClassScripts(CProject* copy, int32_t mode, int32_t flags, CScriptContext* ctx);
// The class-script operation of the unit, through its row; each object once per walk.
void AssembleScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent);
// The default for objects: the user's "assembleScript" function of a script-class instance, then the
// object-valued saved properties.
void AssembleObjectScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent);
// The container version: nothing when disabled or not entered; else the object version, then every
// object item.
void AssembleArrayScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent);
// A container entered as an element's part (its features): once per walk, as the container version.
void AssembleContainerScript(CClassScriptWalk& walk, CObject* container, CObject* holder, CObject* parent);
// The display-element version.
void AssembleDisplayClassScript(CClassScriptWalk& walk, CObject* unit, CObject* holder, CObject* parent);

// ---- the element code ----
void WriteElementPropertyScript(CClassScriptWalk& walk, CImage* element, CObject* holder);
void WritePhysicsScript(CClassScriptWalk& walk, CImage* element, CObject* holder);
void WriteCloneScript(CClassScriptWalk& walk, CImage* element, CObject* holder);

// The name of the physics template read through the "plate:" prefix.
constexpr const char* kPhysicsTemplateName = "plate:2d_physics.script";
// The section of the template text for the export mode ("" when the text has none for it).
std::string PhysicsTemplateSection(const std::string& text, int32_t mode);
// Reals as the motion code writes them: 7 significant digits.
std::string ShortReal(double x);

// Installs the rows of objects, containers, display elements, timeline documents and script
// elements, the event-script hooks of the timeline passes and the preview's assembly.
void InstallClassScripts();
