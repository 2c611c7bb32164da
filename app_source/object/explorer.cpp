/*
 * Turns live objects into nested page markup, all of it appended to one growing CString.
 * Object_explore looks up a named property and writes its node line, then WriteChildren hands over
 * to the object's own WriteExplorerChildren, which writes the branches and comes back through
 * WriteChildren for nested objects. How deep this goes depends on named flags in each object, so
 * an unopened branch costs only its header line. The indent string grows by one set of columns per
 * level, and g_path holds the objects now being expanded. Interface_showObjectHeirarchy feeds the
 * same tree with an array of sample objects, through a window opener installed from outside.
 */
#include "object/explorer.h"

#include <string>
#include <vector>

#include "core/text_string.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// Objects whose children are being written: an object met again on the current path is shown as a
// node only, so two objects that refer to each other give a finite tree.
std::vector<CUnit*> g_path;
// Stays null until SetPageWindowOpener is called, so users must test it before calling.
PageWindowOpener g_openPageWindow = nullptr;

// Ties each push to a pop at scope exit. Guards nest strictly with the recursion, so pop_back
// removes the entry this guard added.
struct PathGuard {
    explicit PathGuard(CUnit* unit) { g_path.push_back(unit); }
    ~PathGuard() { g_path.pop_back(); }
};

// Compares addresses along the current path only. An object reachable through two sibling branches
// is therefore expanded in both, and only a repeat beneath itself is stopped.
bool OnPath(CUnit* unit) {
    for (CUnit* u : g_path)
        if (u == unit)
            return true;
    return false;
}

bool BranchOpen(CObject* object, const char* flag) { return object->HasFlag(flag); }

// The caller has already written the unit's own line, so returning early for a plain value or a
// repeated object still leaves it visible as a leaf.
void WriteChildren(CString& page, CUnit* unit, const char* path, const char* parentPath, const char* indexText,
                   const char* indent) {
    if (!unit->IsObject() || OnPath(unit))
        return;
    PathGuard guard(unit);
    static_cast<CObject*>(unit)->WriteExplorerChildren(page, path, parentPath, indexText, indent);
}

}  // namespace

// The text in indexText is not written here; it only switches the link on. An item at path
// "(objects[2])" with a non-null index gets "(objects[2]).open()" as its double-click action,
// while a null index gives plain text.
void WriteObjectNode(CString& page, CUnit* unit, const char* path, const char*, const char* indexText) {
    page += "<tree name=";
    page += path;
    page += ".flags.object_branch>";
    page += "<img src=\"small_";
    page += unit->GetTypeKeyword();
    page += ".bitmap\" hspace=2>";
    bool link = indexText != nullptr;
    if (link) {
        page += "<a OnDblClick=";
        page += path;
        page += ".open()>";
    }
    page += "[";
    page += unit->GetClassName();
    page += "] ";
    page += unit->GetName();
    if (link)
        page += "</a>";
    page += "<br>";
    page += kLineEnd;
}

// The header is written even when the branch is closed, because it carries the path of the flag
// that opens it. For path "a" that is "a.flags.flags_branch", and the checkboxes are named
// "a.visible", "a.enabled" and so on.
void WriteFlagsBranch(CString& page, CObject* object, const char* path, const char* indent) {
    page += indent;
    page += "<tree type=L name=";
    page += path;
    page += ".flags.flags_branch><i>Flags</i><br>";
    page += kLineEnd;
    if (BranchOpen(object, "flags_branch")) {
        static const char* const kFlags[] = {"visible", "enabled", "selectable_flag", "start_show_flag"};
        for (int i = 0; i < 4; ++i) {
            page += indent;
            page += "<spacer>";
            // The last row takes the L connector and the earlier ones T. The 3 here and the 4 in
            // the loop follow the size of kFlags, so a new flag means changing all three together.
            page += i < 3 ? "<tree type=T>" : "<tree type=L>";
            page += "<input type=checkbox name=\"";
            page += path;
            page += ".";
            page += kFlags[i];
            page += "\">";
            page += kFlags[i];
            page += "<br>";
            page += kLineEnd;
        }
    }
    page += kLineEnd;
}

void WriteNamesBranch(CString& page, CObject* object, const char* path, const char* indent) {
    page += indent;
    page += "<tree type=L name=";
    page += path;
    page += ".flags.names_branch><i>Names</i><br>";
    page += kLineEnd;
    if (BranchOpen(object, "names_branch")) {
        // labels and values run in parallel, so an entry added to one needs its partner at the
        // same position in the other. The values are pointers into the object's own text, used at
        // once and not kept.
        const char* labels[] = {"name", "file name", "load file name", "export file name"};
        const char* values[] = {object->GetName(), object->Side().fileName.data, object->Side().loadFileName.data,
                                object->Side().exportFileName.data};
        for (int i = 0; i < 4; ++i) {
            page += indent;
            page += "<spacer>";
            page += i < 3 ? "<tree type=T>" : "<tree type=L>";
            page += labels[i];
            page += " = \"";
            page += values[i];
            page += "\"<br>";
            page += kLineEnd;
        }
    }
    page += kLineEnd;
}

// Without the header the rows are written whatever the state of property_branch, and each row
// loses the "<tree type=I>" column that would hang it under the header.
void WritePropertyBranch(CString& page, CObject* object, const char* path, const char* indent, bool showHeader) {
    if (showHeader) {
        page += indent;
        page += "<tree type=T name=";
        page += path;
        page += ".flags.property_branch><i>Properties</i><br>";
        page += kLineEnd;
    }
    if (showHeader && !BranchOpen(object, "property_branch"))
        return;
    int32_t n = object->PropertyCount();
    for (int32_t i = 0; i < n; ++i) {
        bool last = i == n - 1;
        const char* name = object->PropertyName(i);
        CUnit* v = object->PropertyValue(i);
        // The row and everything nested in it are collected here first, then appended behind the
        // indent and connector. Nested lines already carry their own childIndent, so the prefix
        // belongs to the first line alone.
        CString text;
        if (v->IsObject()) {
            // Paths grow by a dot and the property name: property "b" of the object at "a" becomes
            // "a.b", and its open state is read from "a.b.flags.object_branch".
            std::string childPath = std::string(path) + "." + name;
            text += "<tree name=";
            text += childPath.c_str();
            text += ".flags.object_branch>";
            text += "[";
            text += v->GetClassName();
            text += "] \"";
            text += v->GetName();
            text += "\" ";
            text += name;
            text += "<br>";
            // The first column keeps the line of the Properties branch running. The second is
            // blank under the last property, since no sibling follows below it, and a line under
            // the others.
            std::string childIndent = std::string(indent) + (last ? "<tree type=I><spacer>" : "<tree type=I><tree type=I>");
            WriteChildren(text, v, childPath.c_str(), path, nullptr, childIndent.c_str());
        } else {
            text += "[";
            text += v->GetClassName();
            text += "] ";
            std::string field = std::string(path) + "." + name;
            v->WriteValueField(text, field.c_str());
            text += " ";
            text += name;
            text += "<br>";
        }
        text += kLineEnd;
        page += indent;
        if (showHeader)
            page += "<tree type=I>";
        page += last ? "<tree type=L>" : "<tree type=T>";
        page += text;
    }
}

// Goes through the whole method table and keeps the entries whose owner type the object satisfies
// by IsA, rather than asking the object for a list.
void WriteMethodBranch(CString& page, CObject* object, const char* path, const char* indent) {
    page += indent;
    page += "<tree type=T name=";
    page += path;
    page += ".flags.method_branch><i>Methods</i><br>";
    page += kLineEnd;
    if (!BranchOpen(object, "method_branch"))
        return;
    for (int32_t i = 0; i < MethodNameCount(); ++i) {
        // One method name can have several entries with different owner types, so each is tested
        // separately.
        for (int32_t k = 0; k < MethodEntryCount(i); ++k) {
            const MethodEntry* e = MethodEntryAt(i, k);
            if (object->IsA(e->ownerTypeId)) {
                page += indent;
                page += "<tree type=I><tree type=T>";
                page += e->name;
                page += " (<i>";
                page += e->parameters;
                page += "</i>)<br>";
                page += kLineEnd;
            }
            page += kLineEnd;
        }
    }
}

// An item that is an object gets a node line and its children; any other item gets an editable
// value field on a single row.
void WriteArrayBranch(CString& page, CArray* array, const char* path, const char* indent) {
    page += indent;
    page += "<tree type=T name=";
    page += path;
    page += ".flags.array_branch><i><a OnMouseUp=window.selectDrop(";
    page += path;
    page += ",null)>Array</a></i><br>";
    page += kLineEnd;
    if (!BranchOpen(array, "array_branch"))
        return;
    int32_t n = array->Count();
    for (int32_t i = 0; i < n; ++i) {
        bool last = i == n - 1;
        CUnit* item = array->ItemAt(i);
        page += indent;
        page += "<tree type=I>";
        page += last ? "<tree type=L>" : "<tree type=T>";
        page += " ";
        std::string index = std::to_string(i);
        // The parentheses keep the indexed path together as one term when more is appended to it.
        // Item 3 of the array at "(objects[0])" becomes "((objects[0])[3])", to which ".open()" or
        // ".flags" can be added.
        std::string itemPath = std::string("(") + path + "[" + index + "])";
        if (item->IsObject()) {
            WriteObjectNode(page, item, itemPath.c_str(), path, index.c_str());
            std::string childIndent =
                std::string(indent) + (last ? "<tree type=I><spacer><spacer>" : "<tree type=I><tree type=I><spacer>");
            WriteChildren(page, item, itemPath.c_str(), path, index.c_str(), childIndent.c_str());
        } else {
            page += "[";
            page += item->GetClassName();
            page += "] ";
            item->WriteValueField(page, itemPath.c_str());
            page += "<br>";
        }
        page += kLineEnd;
    }
}

// This flag gates all four branches together; each branch then tests its own flag before writing
// its contents.
void CObject::WriteExplorerChildren(CString& page, const char* path, const char*, const char*, const char* indent) {
    if (!HasFlag("object_branch"))
        return;
    WriteFlagsBranch(page, this, path, indent);
    WriteNamesBranch(page, this, path, indent);
    WritePropertyBranch(page, this, path, indent, true);
    WriteMethodBranch(page, this, path, indent);
}

void CArray::WriteExplorerChildren(CString& page, const char* path, const char* parentPath, const char* indexText,
                                   const char* indent) {
    // A silent array skips both the object_branch test and the four object branches, and shows
    // just its items branch. For other arrays the flag has to be tested here as well, because the
    // early return inside CObject::WriteExplorerChildren would not stop WriteArrayBranch below.
    if (!HasFlag("silent_array")) {
        if (!HasFlag("object_branch"))
            return;
        CObject::WriteExplorerChildren(page, path, parentPath, indexText, indent);
    }
    WriteArrayBranch(page, this, path, indent);
}

// The property name doubles as the root path of the tree, so the paths in the markup are relative
// to the object that explore was called on. A value that is not an object yields an empty div.
CUnit* Object_explore(CUnit* self, CMethodCall& call) {
    CString name = call.ArgText(0);
    CObject* object = static_cast<CObject*>(self);
    CString page = "<div nowrap>";
    CUnit* value = object->GetProperty(name.data, nullptr);  // a missing name reports itself, gives null
    if (value->IsObject()) {
        WriteObjectNode(page, value, name.data, nullptr, nullptr);
        WriteChildren(page, value, name.data, nullptr, nullptr, "<spacer width=16>");
    }
    // The value goes back only after the tree is written, since the node and its children are read
    // from it until then.
    RecycleReadValue(value);
    page += "</div>";
    return NewStringUnit(page.data);
}

// Lists one level only: an object property appears by name and is not entered, so no guard against
// cycles is needed. The result goes to OutputMessage, and the script gets null.
CUnit* Object_debugProperties(CUnit* self, CMethodCall& call) {
    CObject* object = static_cast<CObject*>(self);
    CString title = call.ArgText(0);
    int32_t n = object->PropertyCount();
    CString message = "<~><div nowrap><tree type='-'>[";
    message += object->GetClassName();
    message += "] ";
    message += title;
    message += "<br>";
    message += kLineEnd;
    // The name is a fixed row ahead of the properties and is not part of n, so it does not affect
    // which property gets the closing L connector.
    message += "<tree type=T>[String] name = \"";
    message += object->GetName();
    message += "\"<br>";
    message += kLineEnd;
    for (int32_t i = 0; i < n; ++i) {
        CUnit* v = object->PropertyValue(i);
        message += i < n - 1 ? "<tree type=T>" : "<tree type=L>";
        message += "[";
        message += v->GetClassName();
        message += "] ";
        message += object->PropertyName(i);
        if (v->IsObject()) {
            message += " = '";
            message += v->GetName();
            message += "'";
        } else {
            message += " = ";
            message += v->AsText(nullptr);
        }
        message += "<br>";
        message += kLineEnd;
    }
    message += "</div></~>";
    OutputMessage(message.data);
    return nullptr;
}

CUnit* Object_debugArray(CUnit*, CMethodCall&) { return nullptr; }

// The returned array has no reference held on it yet. The caller must either pass it to something
// that keeps it or discard it with an add and release pair.
CArray* MakeTypesArray() {
    CArray* types = new CArray(true);
    types->SetName("Array of types", 0);
    // Together these two flags make the item list appear at once: silent_array bypasses
    // object_branch, and array_branch opens the items.
    types->SetFlag("silent_array", true);
    types->SetFlag("array_branch", true);
    for (int32_t i = 0; i < RegisteredTypeCount(); ++i) {
        CUnit* unit = CreateObjectByName(RegisteredNameAt(i), nullptr);
        if (unit == nullptr)
            continue;
        // Plain Object and Array instances are left out of the list, as is any unit that is not an
        // object.
        if (unit->IsObject() && unit->GetTypeId() != kTypeObject && unit->GetTypeId() != kTypeArray) {
            types->AddUnit(unit, -1, kItemParent);
        } else if (unit->refCount == 0) {
            // A rejected unit with a zero count has no holder, so taking a reference and dropping
            // it is what frees it. A nonzero count means somebody else holds the unit, and it is
            // left alone.
            AddReference(unit);
            ReleaseReference(unit);
        }
    }
    return types;
}

// Passing null returns showObjectHeirarchy to discarding its list without opening a window.
void SetPageWindowOpener(PageWindowOpener opener) { g_openPageWindow = opener; }

CUnit* Interface_showObjectHeirarchy(CUnit*, CMethodCall&) {
    // The opener stores the array in the page's "objects" property, and the page source then calls
    // this.explore('objects'), which comes back through Object_explore to draw the tree.
    CArray* types = MakeTypesArray();
    // The page window that shows the list belongs to the window framework.
    if (g_openPageWindow == nullptr || !g_openPageWindow("<body bgcolor=light><table><tr><td><div nowrap><include value=\"this.explore('objects')\"><br>",
                        "objects", types)) {
        // Reached when there is no opener or it reports failure. Nobody took the array, so it is
        // freed here along with the sample objects it holds.
        AddReference(types);
        ReleaseReference(types);
    }
    return nullptr;
}
