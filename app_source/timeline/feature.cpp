/*
 * Defines the features that can be attached to elements and registers their classes for scripts.
 * One table row describes each class, and the row's index, the kind, selects its data and the C++
 * class that NewFeature creates. For an export, AssembleScript lets a feature add ActionScript to
 * its element; on a tick, the installed hook passes control to OnTick. Further functions find the
 * action script stored in a feature, extract its items as text, or run it. RegisterFeatureClasses
 * installs both the factories and the tick hook, so it has to run before either is used.
 */
#include "timeline/feature.h"

#include <cstring>

#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/text_string.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/cycle_collector.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/event_scripts.h"
#include "values/color_transform.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

// The family, in registration order.
constexpr CFeatureKind kFeatureKinds[] = {
    {kTypeFeature, "Feature", "Feature", nullptr, true},
    {kTypeFeatureScrollTiles, "FeatureScrollTiles", "Scrolling tiles", "features_tile", false},
    {kTypeFeatureClones, "FeatureClones", "Cloning options", "features_clones", true},
    {kTypeFeatureVariable, "FeatureVariable", "Assign element to variable", "features_variable", true},
    {kTypeFeatureDropShadow, "FeatureDropShadow", "Drop shadow", "features_drop_shadow", false},
    {kTypeFeatureCacheAsBitmap, "FeatureCacheAsBitmap", "Cache as bitmap", "features_cache_as_bitmap", false},
    {kTypeFeatureColorTransform, "FeatureColorTransform", "Color transform", "features_color_transform", true},
    {kTypeFeatureFlashFilter, "FeatureFlashFilter", "Bitmap filter", "features_flash_filter", true},
    {kTypeFeatureBlendMode, "FeatureBlendMode", "Blending mode", "features_blend_mode", true},
    {438, "FeaturePosition", "Position", "features_position", false},
    {kTypeFeaturePhysics, "FeaturePhysics", "2D physics", "features_physics", false},
    {kTypeFeatureCollision, "FeatureCollision", "Collision shape", "features_collision", true},
    {kTypeFeatureBoundary, "FeatureBoundary", "Boundary detection", "features_boundary", true},
    {kTypeFeatureEventFrame, "FeatureEventFrame", "Frame event", "features_event_frame", true},
    {kTypeFeatureEventMouse, "FeatureEventMouse", "Mouse event", "features_event_mouse", true},
    {kTypeFeatureEventKeyboard, "FeatureEventKeyboard", "Keyboard event", "features_event_keyboard", true},
    {kTypeFeatureEventTextbox, "FeatureEventTextbox", "Keyboard event", "features_event_textbox", true},
    {456, "FeatureProperties", "Show properties", "features_properties", false},
    {439, "FeatureChildren", "Child elements", "features_children", false},
    {kTypeFeatureDragDrop, "FeatureDragDrop", "Drag and drop", "features_drag_drop", true},
    {457, "FeatureScript", "Declare properties and define methods", "features_element_script", false},
    {kTypeFeatureCustom, "FeatureCustom", "Feature", nullptr, true},
    {470, "FeaturePosition3D", "3D Position", "features_position_3d", false},
    {471, "FeaturePhysics3D", "3D Physics", "features_physics_3d", false},
    {473, "FeatureCamera3D", "3D Camera", "features_camera_3d", false},
    {474, "FeatureLight3D", "3D Light", "features_light_3d", false},
    {476, "FeatureMaterial3D", "3D Material", "features_material_3d", false},
    {477, "FeatureTexture3D", "3D Texture", "features_texture_3d", false},
};
// Derived from the table, so class rows and lookups follow its length. A row's position is its
// kind, which means that inserting a row shifts the kinds after it.
constexpr int32_t kFeatureKindCount = static_cast<int32_t>(sizeof(kFeatureKinds) / sizeof(kFeatureKinds[0]));

// A mode matches if it shares at least one bit with this mask. The AssembleScript overrides below
// add nothing for other modes.
constexpr int32_t kModesFlash = kExportFlash8 | kExportFlash9Source | kExportFlash9Abc;  // 0xa4

// The cast gives null for a unit that is not a CFeature, and the answer is then true; otherwise
// the feature decides.
CUnit* Method_useObjectTag(CUnit* self, CMethodCall&) {
    auto* feature = dynamic_cast<CFeature*>(self);
    return NewBooleanUnit(feature == nullptr || feature->UsesObjectTag());
}

void RegisterFeatureMethods(CUnit* prototype) {
    static const MethodRow kRows[] = {{"useObjectTag", Method_useObjectTag, 0, 0, "", -1}};
    RegisterMethodTable(prototype, kRows);
}

// The first call fills all rows, later calls only index them. The array is static, so the
// addresses stay fixed, and AsFeatureObject depends on that to recognise features. The kind must
// be a valid index; the -1 from FeatureKindOf is not.
const CUnitClass& FeatureClassOf(int32_t kind) {
    static CUnitClass classes[kFeatureKindCount];
    static bool filled = false;
    if (!filled) {
        filled = true;
        for (int32_t k = 0; k < kFeatureKindCount; ++k) {
            const CFeatureKind& f = kFeatureKinds[k];
            classes[k] = CUnitClass{f.typeId, f.className, f.label, "feature", nullptr, nullptr, 0, 0,
                                    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr,
                                    &RegisterFeatureMethods};
        }
    }
    return classes[kind];
}

// Common route for the scripts assembled below: they all go under the kEventConstructorFirst
// event, for the mode of the export in progress.
void Register(const CFeatureExport& out, CImage* element, const std::string& code, int32_t flags) {
    out.registry->AddEventScript(element, nullptr, kEventConstructorFirst, out.mode, code.c_str(), nullptr, flags);
}

// ---- features with settings of their own ----

class CFeatureVariable : public CFeature {
public:
    CFeatureVariable(uint32_t flags, int32_t kind) : CFeature(flags, kind) {
        // The lowest flag bit asks for the default properties. The registered factories pass 0, so
        // objects made by them start without this one.
        if (flags & 1) DeclareText("variable", "", kPropTyped);
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureVariable(flags, kind_); }
};

// Has no settings of its own; being attached to the element is enough to add the line in the Flash
// modes.
class CFeatureCacheAsBitmap : public CFeature {
public:
    using CFeature::CFeature;
    void AssembleScript(const CFeatureExport& out, CImage* element) override {
        if (out.mode & kModesFlash) Register(out, element, "cacheAsBitmap = true;\n", 0);
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureCacheAsBitmap(flags, kind_); }
};

class CFeatureBlendMode : public CFeature {
public:
    CFeatureBlendMode(uint32_t flags, int32_t kind) : CFeature(flags, kind) {
        if (flags & 1) DeclareText("mode", "normal", kPropTyped);
    }
    void AssembleScript(const CFeatureExport& out, CImage* element) override {
        if (!(out.mode & kModesFlash)) return;
        // The property is absent on an object built without the lowest flag bit, hence the test. A
        // mode of multiply produces the line blendMode = "multiply"; in the script.
        const char* mode = HasProperty("mode") ? GetTextProperty("mode") : "";
        std::string code = "blendMode = \"";
        code += mode != nullptr ? mode : "";
        code += "\";\n";
        Register(out, element, code, 0);
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureBlendMode(flags, kind_); }
};

class CFeatureColorTransform : public CFeature {
public:
    CFeatureColorTransform(uint32_t flags, int32_t kind) : CFeature(flags, kind) {
        if (!(flags & 1)) return;
        for (const char* name : {"brightness", "redoff", "greenoff", "blueoff"}) DeclareNumber(name, 0, kPropTyped);
        for (const char* name : {"contrast", "redmul", "greenmul", "bluemul"}) DeclareNumber(name, 100, kPropTyped);
        DeclareNumber("tintmul", 0, kPropTyped);
        DeclareNewUnit("tintcol", NewColorUnit(160, 160, 160, 255), 0);
    }
    void AssembleScript(const CFeatureExport& out, CImage* element) override {
        if (!(out.mode & kModesFlash)) return;
        CColorTransform transform;
        ColorTransformFromSettings(this, transform);
        // Settings that amount to no change add no script at all, not even the variable
        // declaration.
        if (!transform.IsNotIdentity()) return;
        // The declaration is a script of its own, ahead of the assignments that use it. Each
        // feature of this class declares the same name, so only this part carries the
        // no-duplicates flag.
        Register(out, element, "var _ctx:*;\n", kScriptNoDuplicates);
        // In ActionScript, reading transform.colorTransform returns a copy. The script therefore
        // edits _ctx and assigns it back as its last step; without that assignment the element
        // would not change.
        CString code("_ctx = transform.colorTransform;\n");
        const struct {
            const char* name;
            int32_t value;
        } offsets[] = {{"_ctx.redOffset = ", transform.redOffset},
                       {"_ctx.greenOffset = ", transform.greenOffset},
                       {"_ctx.blueOffset = ", transform.blueOffset}};
        for (const auto& o : offsets) {
            code += o.name;
            code.AppendInt(o.value);
            code += ";\n";
        }
        const struct {
            const char* name;
            int32_t value;
        } multipliers[] = {{"_ctx.redMultiplier = ", transform.redMultiplier},
                           {"_ctx.greenMultiplier = ", transform.greenMultiplier},
                           {"_ctx.blueMultiplier = ", transform.blueMultiplier}};
        // ActionScript expects 1.0 for full strength where the transform holds 255, so 255 is
        // written as 1 and 51 as 0.2. The offsets above go out unscaled.
        for (const auto& m : multipliers) {
            code += m.name;
            code.AppendReal(m.value / 255.0);
            code += ";\n";
        }
        code += "transform.colorTransform = _ctx;\n";
        Register(out, element, std::string(code.data, static_cast<size_t>(code.length)), 0);
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureColorTransform(flags, kind_); }
};

// Only carries settings: it inherits the empty OnTick and AssembleScript of CFeature, so it adds
// no script by itself.
class CFeatureCollision : public CFeature {
public:
    CFeatureCollision(uint32_t flags, int32_t kind) : CFeature(flags, kind) {
        if (!(flags & 1)) return;
        DeclareText("mode", "rectangle", kPropTyped);
        DeclareNumber("radius", 5, kPropTyped);
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureCollision(flags, kind_); }
};

class CFeatureClones : public CFeature {
public:
    CFeatureClones(uint32_t flags, int32_t kind) : CFeature(flags, kind) {
        if (flags & 1) DeclareText("mode", "original", kPropTyped);
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureClones(flags, kind_); }
};

// A kind without a case becomes a plain CFeature, which still takes its type id, class name, label
// and page from its own table row.
CFeature* NewFeature(uint32_t flags, int32_t kind) {
    switch (kFeatureKinds[kind].typeId) {
        case kTypeFeatureVariable: return new CFeatureVariable(flags, kind);
        case kTypeFeatureCacheAsBitmap: return new CFeatureCacheAsBitmap(flags, kind);
        case kTypeFeatureBlendMode: return new CFeatureBlendMode(flags, kind);
        case kTypeFeatureColorTransform: return new CFeatureColorTransform(flags, kind);
        case kTypeFeatureCollision: return new CFeatureCollision(flags, kind);
        case kTypeFeatureClones: return new CFeatureClones(flags, kind);
        case kTypeFeatureEventFrame:
        case kTypeFeatureEventMouse:
        case kTypeFeatureEventKeyboard:
        case kTypeFeatureEventTextbox: return NewEventFeature(flags, kind);
        case kTypeFeatureDragDrop:
        case kTypeFeatureBoundary: return NewDragOrBoundaryFeature(flags, kind);
        default: return new CFeature(flags, kind);
    }
}

// Only the feature classes' own objects answer with a row of their table: a feature of a class
// declared in a script is an object of another kind and has no tick of its own.
CFeature* AsFeatureObject(CObject* object) {
    // The address of the object's class row is the test: it has to lie inside the array of
    // FeatureClassOf. The addresses are compared as integers because ordering pointers to
    // unrelated objects is not well defined. The static_cast below depends on this test.
    const auto row = reinterpret_cast<uintptr_t>(&object->Class());
    const auto first = reinterpret_cast<uintptr_t>(&FeatureClassOf(0));
    if (row < first || row >= first + kFeatureKindCount * sizeof(CUnitClass)) return nullptr;
    return static_cast<CFeature*>(object);
}

// Objects whose class row is outside the table are skipped without an error; the rest reach their
// virtual OnTick.
void TickFeature(CObject* feature, CImage* element, CScriptContext* ctx) {
    if (CFeature* f = AsFeatureObject(feature)) f->OnTick(element, ctx);
}

}  // namespace

int32_t FeatureKindCount() { return kFeatureKindCount; }

// Does no range check: the kind must lie between 0 and FeatureKindCount() - 1.
const CFeatureKind& FeatureKindAt(int32_t kind) { return kFeatureKinds[kind]; }

// Searches the table in order and returns -1 for a type id it lacks, which a caller must rule out
// before using the result as a kind.
int32_t FeatureKindOf(int32_t typeId) {
    for (int32_t k = 0; k < kFeatureKindCount; ++k)
        if (kFeatureKinds[k].typeId == typeId) return k;
    return -1;
}

// Uses the kind as a table index without checking it. Every feature gets the general type first
// and then that of its row; the row of the general type itself is not added a second time.
CFeature::CFeature(uint32_t flags, int32_t kind) : CObject(flags), kind_(kind) {
    AddType(kTypeFeature);
    AddClassName("Feature");
    if (kFeatureKinds[kind].typeId != kTypeFeature) {
        AddType(kFeatureKinds[kind].typeId);
        AddClassName(kFeatureKinds[kind].className);
    }
    SetName(kFeatureKinds[kind].label, 0);
}

const CUnitClass& CFeature::Class() const { return FeatureClassOf(kind_); }

// MakeSame receives only the lowest flag bit, so the copy declares default properties just when
// that is asked for. CopyPropertiesTo gets the flags whole.
CUnit* CFeature::Clone(uint32_t flags) {
    CFeature* copy = MakeSame(flags & 1);
    CopyPropertiesTo(copy, flags);
    return copy;
}

// Returns a plain CFeature, so each subclass has to override this; otherwise its clones would lose
// their own behaviour.
CFeature* CFeature::MakeSame(uint32_t flags) const { return new CFeature(flags, kind_); }

const char* CFeature::GetPropertiesPage() {
    const char* page = kFeatureKinds[kind_].page;
    return page != nullptr ? page : CObject::GetPropertiesPage();
}

// Does nothing by default, so a feature reacts to ticks only if its class overrides this.
void CFeature::OnTick(CImage*, CScriptContext*) {}

void CFeature::AssembleScript(const CFeatureExport&, CImage*) {}

// Returns null for a null feature, for a missing property and for a value that is not an action
// script, so one null test covers all three cases.
CActionScript* FeatureActions(CObject* feature) {
    int32_t at = feature != nullptr ? feature->FindProperty("actions") : -1;
    CUnit* actions = at >= 0 ? feature->PropertyValue(at) : nullptr;
    return actions != nullptr && actions->IsActionScript() ? static_cast<CActionScript*>(actions) : nullptr;
}

std::string ActionItemsCode(CActionScript* actions) {
    if (actions == nullptr || actions->Count() == 0) return std::string();
    // The gathered source is the items' code followed by the unit's own text.
    CString source;
    GatherSource(actions, source);
    // The unit's own text comes last, so dropping its length leaves the items' code: 50 gathered
    // characters with 12 of own text keep the first 38. The comparison stops the unsigned
    // subtraction from wrapping if the own text is longer.
    const size_t own = std::strlen(actions->GetText());
    size_t length = static_cast<size_t>(source.length);
    length = length >= own ? length - own : 0;
    return std::string(source.data != nullptr ? source.data : "", length);
}

// The result says whether there was code to hand over, not how the script ended.
bool RunFeatureActions(CObject* feature, CActionScript* actions, CImage* element, CScriptContext* ctx) {
    if (actions == nullptr || !ScriptHasCode(actions)) return false;
    (void)ctx;
    // The actions run with the element's sprite object as self, or with the element when it has
    // none. The element itself must not be null here.
    CObject* self = element->GetSpriteObject();
    if (self == nullptr) self = element;
    // Both holds last until the function returns and so span the script run, during which the
    // script may remove the very feature that owns these actions.
    CUnitHold holdFeature(feature);
    CUnitHold holdActions(actions);
    ElementInputHooks().RunFeatureActions(feature, actions, self);
    return true;
}

void RegisterFeatureClasses() {
    // One factory per class: the registry takes a function without state, so each row has its own.
    static constexpr ClassFactory kFactories[kFeatureKindCount] = {
#define F(k) []() -> CUnit* { return NewFeature(0, k); }
        F(0),  F(1),  F(2),  F(3),  F(4),  F(5),  F(6),  F(7),  F(8),  F(9),  F(10), F(11), F(12), F(13),
        F(14), F(15), F(16), F(17), F(18), F(19), F(20), F(21), F(22), F(23), F(24), F(25), F(26), F(27),
#undef F
    };
    // Too few entries would compile and leave null factories at the end of the array. This check
    // fails when the table changes length, as a reminder to extend the list by hand.
    static_assert(kFeatureKindCount == 28);
    // The bitmap filter's own class, with its filter units, registers later under the same name.
    for (int32_t k = 0; k < kFeatureKindCount; ++k) RegisterClassFactory(kFeatureKinds[k].className, kFactories[k]);
    // From here on ticks reach the features, with TickFeature picking out the objects that belong
    // to this table.
    SetFeatureTickHook(&TickFeature);
}
