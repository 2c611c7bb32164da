// Features (script class "Feature", type ids 430-477): behaviour units an element keeps in its
// "features" array. Marker features only switch on a group of the element's own settings; others carry
// settings that write code for the element's exported class; the event, drag-and-drop and boundary
// features also act in preview.
#pragma once

#include <cstdint>
#include <string>

#include "object/object.h"

class CActionScript;
class CEventScripts;
class CImage;
class CScriptContext;

constexpr int32_t kTypeFeature = 430;
constexpr int32_t kTypeFeatureVariable = 431;
constexpr int32_t kTypeFeatureFlashFilter = 434;
constexpr int32_t kTypeFeatureBlendMode = 437;
constexpr int32_t kTypeFeatureCollision = 442;
constexpr int32_t kTypeFeatureCustom = 458;

// What one feature class is: its place in the family table.
struct CFeatureKind {
    int32_t typeId;
    const char* className;
    const char* label;
    const char* page;  // null: the default page, "properties_" and the lower-case class name
    bool usesObjectTag;
};
int32_t FeatureKindCount();
const CFeatureKind& FeatureKindAt(int32_t kind);
// The kind of a type id, or -1.
int32_t FeatureKindOf(int32_t typeId);

// Where a feature's code goes: the registry of the export (or run) copy, the copy itself and the mode.
struct CFeatureExport {
    CEventScripts* registry = nullptr;
    CObject* exportCopy = nullptr;
    int32_t mode = 0;
    CScriptContext* ctx = nullptr;
};

class CFeature : public CObject {
public:
    CFeature(uint32_t flags, int32_t kind);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* GetPropertiesPage() override;
    int32_t Kind() const { return kind_; }

    virtual bool UsesObjectTag() const { return FeatureKindAt(kind_).usesObjectTag; }
    // The feature's work of one frame in preview; nothing by default.
    virtual void OnTick(CImage* element, CScriptContext* ctx);
    // Registers the code the feature adds to its element's exported class; nothing by default.
    virtual void AssembleScript(const CFeatureExport& out, CImage* element);

protected:
    // A new feature of this one's class (no properties when flags is 0).
    virtual CFeature* MakeSame(uint32_t flags) const;
    int32_t kind_;
};

// The base of the frame, mouse, keyboard and text-box features: an "event" name, the "actions" run
// for it and the "scope" the exported handler is registered on.
class CEventFeature : public CFeature {
public:
    // With the construction flag: "event" (the given default), "actions" and "scope".
    CEventFeature(uint32_t flags, int32_t kind, const char* event);
    void AssembleScript(const CFeatureExport& out, CImage* element) override;

    // The event bit the handler is registered under.
    virtual int32_t GetEventFlags() const;
    // Appends the body of the exported handler.
    virtual void WriteHandlerCode(const CFeatureExport& out, std::string& code);

    const char* GetEvent() const;
    // Sets "event" and, with a list, makes "actions" a copy of it.
    void SetEvent(const char* name, CActionScript* actions);
    // The handler name for the export mode, and the registration flags it needs.
    std::string GetHandlerName(int32_t mode, int32_t& outFlags) const;

protected:
    CFeature* MakeSame(uint32_t flags) const override;
};

// The actions unit a feature holds in "actions", or null.
CActionScript* FeatureActions(CObject* feature);
// The code the items of an actions unit write, one line each.
std::string ActionItemsCode(CActionScript* actions);
// Runs the actions for the element, with its sprite object as this; whether they ran.
bool RunFeatureActions(CObject* feature, CActionScript* actions, CImage* element, CScriptContext* ctx);

// The enterFrame code of a boundary feature on the element, in the program's own script language,
// before it is translated for the export mode.
std::string BoundaryScript(CObject* boundary, CImage* element, int32_t mode, CScriptContext* ctx);

// Makes a new feature of the kind (event features: "event.cpp" side, drag and boundary: their file).
CFeature* NewEventFeature(uint32_t flags, int32_t kind);
CFeature* NewDragOrBoundaryFeature(uint32_t flags, int32_t kind);

// Registers the factories of every feature class, and the per-frame hook the elements call.
void RegisterFeatureClasses();
