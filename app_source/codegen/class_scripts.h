// The class-script walk: before any export mode writes code (and before a preview run), the export
// copy is walked and every object registers the code it contributes to its class with the event-script
// registry: constructor code, member variables and functions, enter-frame code, globals and class
// definitions. Classes answer through rows registered by type id and merged along the type chain (the
// most derived row wins slot by slot), as the SWF export walk does.
//
// Display elements contribute their property, physics, clone, reset and scroll-tile code here.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_string.h"
#include "timeline/component_paths.h"

class CArray;
class CCodeString;
class CEventScripts;
class CImage;
class CObject;
class CProject;
class CScriptContext;
class CSwfExport;

// The objects a walk has entered: pointers in one open-addressed table, without a node per object.
class CEnteredObjects {
public:
    // Room for n objects without growing.
    void Reserve(size_t n);
    // True when the object was not entered before.
    bool Insert(const CObject* object);

private:
    std::vector<const CObject*> slots_;  // a power of two in size; null is free
    size_t count_ = 0;
};

// The physics members of a sprite's class, in the order they are declared and reset.
constexpr int kPhysicsMemberCount = 14;
// (Each name is followed by a NUL.)
extern const std::string_view kPhysicsMemberTexts[kPhysicsMemberCount];
// The members declared only with relative acceleration (relative_acceleration_x and _y).
constexpr bool IsRelativePhysicsMember(int k) { return k == 4 || k == 5; }

// The physics values of one sprite, read in one pass over its properties (a missing property reads as
// 0, as a read by name does).
struct CSpritePhysics {
    const CObject* element = nullptr;
    double members[kPhysicsMemberCount] = {};
    double maxima[3] = {};  // maximum_velocity_x, maximum_velocity_y, maximum_angular_velocity
    bool relative = false;  // relative_acceleration_enable
};

// What the walk reads of the display element it is at, once per element.
struct CElementFacts {
    const CObject* element = nullptr;
    bool physics = false;      // HasPhysics
    bool tileX = false;        // HasTileX
    bool tileY = false;        // HasTileY
    bool clones = false;       // the clones feature is there
    int32_t cloneMode = 0;     // GetCloneMode
    bool simpleSprite = false;  // GetSimpleSprite
    bool ScrollTiles() const { return tileX || tileY; }
};

// Where a sprite's physics values lie among its property records: the names of all its records and
// the record of each value (-1: none). Sprites of one kind share a layout.
struct CPhysicsLayout {
    std::vector<const char*> names;
    int32_t index[kPhysicsMemberCount + 4];
    // How many leading names decide the layout: up to the last value's record when every value has one
    // (no earlier record can hold a value's name then), else all of them.
    size_t deciding = 0;
};

// What one walk carries down the tree.
struct CClassScriptWalk {
    CEventScripts* registry = nullptr;
    CObject* exportCopy = nullptr;
    int32_t mode = 0;   // export-mode bits
    int32_t flags = 0;  // 0x1 asset files may be written now; 0x4 leave out shared template text
    CScriptContext* ctx = nullptr;
    // The SWF export the copy belongs to (null outside an export).
    CSwfExport* swfExport = nullptr;
    double secondsPerFrame = 0.05;
    // The imports every display element needs are in the registry's lists.
    bool spriteImportsAdded = false;
    // Every object is entered once per walk (property links may form cycles).
    CEnteredObjects entered;
    // The physics template's section for the mode with its time step in place, read at most once per walk.
    bool physicsTemplateRead = false;
    bool physicsTemplateFound = false;
    std::string physicsTemplate;
    // The parts of the motion step that are the same for every sprite of the walk, made at the first
    // sprite with physics: the lines before the maxima ([1] with relative acceleration) and after them.
    bool motionStepMade = false;
    std::string motionStepHead[2];
    std::string motionStepTail;
    // The physics values of the sprite read last.
    CSpritePhysics physics;
    // What was read of the element the walk is at.
    CElementFacts facts;
    // The layouts of the sprites read so far (a few, the latest last).
    std::vector<CPhysicsLayout> physicsLayouts;
    // A text being built, kept between sprites so that its room is made once.
    std::string scratch;
    // The component files the walk's pictures are given (two pictures of one name get numbered files).
    CComponentClaims componentFiles;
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
// The physics values of the element, read once while the walk is at it.
const CSpritePhysics& SpritePhysicsOf(CClassScriptWalk& walk, CImage* element);
// The same for the element's facts.
const CElementFacts& ElementFactsOf(CClassScriptWalk& walk, CImage* element);
// Whether the object is a project (the walk's export copy is one without a look at its class).
bool IsWalkProject(const CClassScriptWalk& walk, CObject* object);

// The name of the physics template read through the "plate:" prefix.
constexpr const char* kPhysicsTemplateName = "plate:2d_physics.script";
// The section of the template text for the export mode ("" when the text has none for it).
std::string PhysicsTemplateSection(const std::string& text, int32_t mode);
// Reals as the motion code writes them: 7 significant digits.
std::string ShortReal(double x);
// The same, appended to the text.
void AppendShortReal(std::string& out, double x);
// Appends a real as generated declarations and assignments write it: the current digits, magnitudes
// below 1e-9 as 0, in C# with "f" after a number with a decimal point.
void AppendDeclaredReal(std::string& out, double x, int32_t mode);
// Appends a whole number of at most that many digits (at most 9) as the real texts write it; false
// (nothing appended) for any other value.
bool AppendWholeNumber(std::string& out, double x, int digits);
// The same three writing at p, which has room for kRealTextRoom bytes; each gives the end of what it
// wrote (WriteWholeNumber null, nothing written, for a value that is no such number).
constexpr size_t kRealTextRoom = 64;
char* WriteShortReal(char* p, double x);
char* WriteDeclaredReal(char* p, double x, int32_t mode);
char* WriteWholeNumber(char* p, double x, int digits);

// Appends pieces and numbers to a text through a pointer, making room in steps instead of checking
// the text's capacity at every piece. The text holds unwritten room while the appender lives: nothing
// else may touch it until the appender goes, which cuts it at what was written.
class CTextAppender {
public:
    CTextAppender(std::string& out, size_t room);
    ~CTextAppender();
    CTextAppender(const CTextAppender&) = delete;
    CTextAppender& operator=(const CTextAppender&) = delete;

    void Text(std::string_view text) {
        Room(text.size());
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    // Most physics values are 0: written here at once, as the writers below write them.
    void ShortReal(double x) {
        Room(kRealTextRoom);
        if (x == 0)
            *at_++ = '0';
        else
            at_ = WriteShortReal(at_, x);
    }
    void DeclaredReal(double x, int32_t mode) {
        Room(kRealTextRoom);
        if (x == 0 && RealDigits() >= 1)
            *at_++ = '0';
        else
            at_ = WriteDeclaredReal(at_, x, mode);
    }

private:
    void Room(size_t n) {
        if (static_cast<size_t>(end_ - at_) < n) Grow(n);
    }
    void Grow(size_t n);
    std::string& out_;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// ---- class scripts ----
// The default class script of an object: "class " and its class name, its member variables, a
// constructor holding its three parts of constructor code (when there is any) and its member functions;
// nothing when it has none of them.
void WriteAs3Members(CEventScripts& registry, CObject* object, CCodeString& text);
// The class scripts of the object (a script-class instance: its getClassScript function with the
// language of the text's mode, else the default) and of every object its saved properties hold and, for
// a container, its items; each object once.
void WriteClassScriptTree(CObject* object, CObject* exportCopy, CCodeString& text, CScriptContext* ctx);

// Installs the rows of objects, containers, display elements, timeline documents and script
// elements, the event-script hooks of the timeline passes and the preview's assembly.
void InstallClassScripts();
