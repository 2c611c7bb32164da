/*
 * Gives the elements of an export their script names and their slash and dot paths.
 * AssignExportPaths makes two passes over the tree: the first reserves the variable names users
 * chose, the second generates the remaining names around them and builds the paths. The second
 * pass recurses through each type's walk row, so containers, sprites and property units can hand
 * different parent components down. Results are kept in the element's CSwfElementState, while the
 * names in use are registered with the export.
 */
#include "swf/export_names.h"

#include <cctype>

#include "elements/image.h"
#include "object/array.h"
#include "object/unit_messages.h"
#include "script/keyword_tables.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"

namespace {

// Digits pass anywhere but in front: "a1" is accepted, "1a" and the empty string are not.
bool IsIdentifierText(const std::string& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool ok = std::isalpha(c) || c == '_' || c == '$' || (i > 0 && std::isdigit(c));
        if (!ok) return false;
    }
    return true;
}

bool IsFlash9(uint32_t mode) { return (mode & (0x20 | 0x80)) != 0; }

// Extends both paths along with the component list. From "/" and "root", adding "ball" gives
// "/ball" and "root.ball"; the check on the last character keeps the slash from doubling. An empty
// dotPath becomes ".ball".
void AppendComponent(CSwfElementState& st, const std::string& component) {
    st.components.push_back(component);
    if (st.slashPath.empty() || st.slashPath.back() != '/') st.slashPath += '/';
    st.slashPath += component;
    if (st.dotPath.empty() || st.dotPath.back() != '.') st.dotPath += '.';
    st.dotPath += component;
}

// A type whose row has no instancePaths gets no name here, and the elements below it are not
// reached through it either.
void InstancePaths(CSwfExport& ex, CObject* unit, const std::vector<std::string>& parent, bool isRoot,
                   uint32_t mode) {
    const CSwfWalkRow& row = SwfWalkRowOf(unit);
    if (row.instancePaths != nullptr) row.instancePaths(ex, unit, parent, isRoot, mode);
}

// Every active element unit the object's back-linked properties hold assigns its paths below the
// components.
void HandPathsToPropertyUnits(CSwfExport& ex, CObject* unit, const std::vector<std::string>& components,
                              uint32_t mode) {
    for (int32_t i = 0; i < unit->PropertyCount(); ++i) {
        // Only properties with flag 0x2 are followed, and a unit that holds itself is skipped
        // below, which would otherwise recurse without end.
        if (!(unit->PropertyFlags(i) & 0x2)) continue;
        CUnit* value = unit->StoredPropertyValue(i);
        if (value == nullptr || !value->IsObject() || value == unit) continue;
        CObject* object = static_cast<CObject*>(value);
        if (object->IsElementKind() && SwfIsActive(object)) InstancePaths(ex, object, components, false, mode);
    }
}

}  // namespace

const std::string& CheckElementVariableName(CSwfExport& ex, CObject* element) {
    CSwfElementState& st = ex.State(element);
    if (st.variableChecked) return st.variableName;
    // Set before the checks, so a rejected name is reported once and later calls return the stored
    // result.
    st.variableChecked = 1;
    const CSwfWalkRow& row = SwfWalkRowOf(element);
    CImage* image = element->IsElementKind() ? AsImage(element) : nullptr;
    if (image == nullptr || row.hasVariableFeature == nullptr || !row.hasVariableFeature(element))
        return st.variableName;
    CObject* feature = image->FindFeature(431);
    if (feature == nullptr || !feature->HasProperty("variable")) return st.variableName;
    const char* text = feature->GetTextProperty("variable");
    std::string name(text != nullptr ? text : "");
    if (name.empty()) return st.variableName;
    if (!IsIdentifierText(name)) {
        ReportUnitError(nullptr, "'%s' is not an acceptable variable name for element '%s'", name.c_str(),
                        element->GetName());
    } else if (CheckScriptName(name.c_str(), nullptr)) {
        ReportUnitError(nullptr, "'%s' is reserved and cannot be used as a variable name for element '%s'",
                        name.c_str(), element->GetName());
    } else {
        // Only an accepted name is stored; a rejected one leaves the variable name as it was, and
        // when that is empty AssignExportName generates a name instead.
        st.variableName = name;
    }
    return st.variableName;
}

// A free name comes back unchanged. Otherwise its trailing digits are dropped, keeping at least
// one character, and numbers are tried from 1: with "ball12" and "ball1" taken, the result is
// "ball2".
std::string EnsureUniqueExportName(const CSwfExport& ex, const std::string& name) {
    if (!ex.IsExportNameUsed(name.c_str())) return name;
    std::string base = name;
    while (base.size() > 1 && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
    for (int32_t k = 1;; ++k) {
        std::string candidate = base + std::to_string(k);
        if (!ex.IsExportNameUsed(candidate.c_str())) return candidate;
    }
}

const std::string& AssignExportName(CSwfExport& ex, CObject* element) {
    const std::string& variable = CheckElementVariableName(ex, element);
    CSwfElementState& st = ex.State(element);
    // A variable name is used as it stands: ReserveVariableNames has already registered it, so a
    // uniqueness check would find it taken by its own element.
    if (!variable.empty()) {
        st.exportName = variable;
    } else {
        CString text(element->GetName());
        text.MakeLowerIdentifier();
        std::string name = EnsureUniqueExportName(ex, text.data);
        // Generated names end in a digit: "ball" becomes "ball1", or "ball2" if "ball1" is taken,
        // while a free "ball7" stays.
        if (!std::isdigit(static_cast<unsigned char>(name.back()))) name = EnsureUniqueExportName(ex, name + "1");
        st.exportName = name;
    }
    ex.RegisterExportName(st.exportName.c_str(), 0);
    return st.exportName;
}

// Has to finish before any name is generated. If a later element has the variable "hero1", an
// earlier one named "hero" then gets "hero2" instead of taking that name first. Inactive items are
// skipped with everything below them.
void ReserveVariableNames(CSwfExport& ex, CObject* root) {
    if (root == nullptr) return;
    const std::string& name = CheckElementVariableName(ex, root);
    if (!name.empty()) ex.RegisterExportName(name.c_str(), 0);
    if (!root->IsArray()) return;
    CArray* array = static_cast<CArray*>(root);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject() && SwfIsActive(static_cast<CObject*>(item)))
            ReserveVariableNames(ex, static_cast<CObject*>(item));
    }
}

void AssignInstancePathsObject(CSwfExport& ex, CObject* unit, const std::vector<std::string>& parent, bool isRoot,
                               uint32_t mode) {
    CSwfElementState& st = ex.State(unit);
    st.slashPath = "/";
    if (mode & 4) st.dotPath = "root";
    st.components.clear();
    // The root keeps the path "/" and an empty component list, so its name never appears as a
    // component in the slash paths of its children.
    if (isRoot) {
        st.exportName = "root";
        if (IsFlash9(mode)) st.dotPath = "_elements.root";
        ex.RegisterExportName("root", 0);
        HandPathsToPropertyUnits(ex, unit, st.components, mode);
        return;
    }
    AssignExportName(ex, unit);
    CSwfElementState& self = ex.State(unit);
    // The parent's components count only with mode bit 4. For parent "ball1" and name "arm1" the
    // paths are "/ball1/arm1" and "root.ball1.arm1"; without the bit the slash path is just
    // "/arm1".
    if (mode & 4)
        for (const std::string& c : parent) AppendComponent(self, c);
    // In these modes the dot path is flat, whatever the nesting, and the element's own name is not
    // added to its components or slash path.
    if (IsFlash9(mode)) {
        self.dotPath = "_elements." + self.exportName;
        return;
    }
    AppendComponent(self, self.exportName);
}

void AssignInstancePathsContainer(CSwfExport& ex, CObject* unit, const std::vector<std::string>& parent,
                                  bool isRoot, uint32_t mode) {
    AssignInstancePathsObject(ex, unit, parent, isRoot, mode);
    const CSwfWalkRow& row = SwfWalkRowOf(unit);
    // The root always descends; any other unit does so only when its row agrees for this mode.
    if (!isRoot && (row.childrenGetPaths == nullptr || !row.childrenGetPaths(unit, mode))) return;
    if (!unit->IsArray()) return;
    CImage* image = unit->IsElementKind() ? AsImage(unit) : nullptr;
    // A sprite hands its children its own components; anything else its parent's.
    std::vector<std::string> handed = isRoot || (image != nullptr && image->IsSprite()) ? ex.State(unit).components
                                                                                       : parent;
    CArray* array = static_cast<CArray*>(unit);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject() && SwfIsActive(static_cast<CObject*>(item)))
            InstancePaths(ex, static_cast<CObject*>(item), handed, false, mode);
    }
}

void AssignInstancePathsWithParts(CSwfExport& ex, CObject* unit, const std::vector<std::string>& parent,
                                  bool isRoot, uint32_t mode) {
    AssignInstancePathsContainer(ex, unit, parent, isRoot, mode);
    // The root's property units already got their paths in AssignInstancePathsObject; a second
    // round would find their generated names taken and number them anew.
    if (isRoot) return;
    const std::vector<std::string> own = ex.State(unit).components;
    HandPathsToPropertyUnits(ex, unit, own, mode);
}

void AssignExportPaths(CSwfExport& ex, CObject* root, uint32_t mode) {
    ReserveVariableNames(ex, root);
    InstancePaths(ex, root, {}, true, mode);
}
