/*
 * Turns an object into a path text and a path text back into an object. Writing climbs from the
 * object through its first container or, without one, its first referrer, and adds the segments as
 * the recursion returns, so the text runs from the top down. Reading picks a start object by the
 * first word and then follows one segment at a time. The rest builds on these two: stored links,
 * select lists and links inside texts. Some results live in static buffers that the next call
 * overwrites.
 */
#include "object/object_paths.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text_string.h"
#include "object/array.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

bool StartsWith(const char* text, const char* word) { return std::strncmp(text, word, std::strlen(word)) == 0; }

// A stored record wins over a pseudo-property of the same name; "parent", for example, reaches
// GetProperty only when no record has it. GetProperty may hand out a fresh unit, so a value that
// is no object is recycled here.
CObject* PropertyObject(CObject* o, const char* name) {
    int32_t index = o->FindProperty(name);
    if (index >= 0) {
        CUnit* value = o->PropertyValue(index);
        return value->IsObject() ? static_cast<CObject*>(value) : nullptr;
    }
    CUnit* value = o->GetProperty(name, nullptr);
    if (value == nullptr || !value->IsObject()) {
        RecycleReadValue(value);
        return nullptr;
    }
    return static_cast<CObject*>(value);
}

// A path is written piece by piece from the root down: room for a usual one is made at once.
void MakeRoomForPath(CString& out) {
    constexpr int kUsualRoom = 96;
    if (out.capacity - out.length >= kUsualRoom) return;
    const int at = out.length;
    if (out.SetLength(at + kUsualRoom) >= 0) out.SetLength(at);
}

}  // namespace

// The recursion passes topLevel as false, so only an ancestor can become the "relative" or
// "project" start word. The object asked about is written through its own parents first.
void CObject::GetPath(CString& out, int32_t form, CObject* relativeTo, bool topLevel) {
    if (!topLevel) {
        if (form == kPathRelative && relativeTo != nullptr && relativeTo->HasAncestor(this)) {
            out += "relative";
            // One backslash per step from relativeTo up to this object: two levels give two, which
            // FindByPath climbs again with GetParent.
            for (CObject* p = relativeTo; p != nullptr && p != this; p = p->GetParent()) out += '\\';
            return;
        }
        if (form == kPathProject && IsProject()) {
            out += "project";
            return;
        }
    }
    if (ContainerCount() > 0) {
        MakeRoomForPath(out);
        CObject* container = ContainerAt(0);
        container->GetPath(out, form, relativeTo, false);
        const char* own = GetName();
        // These characters end the name or the tag when FindByRelativePath reads an item segment.
        // A "." is allowed, since inside brackets it ends nothing.
        if (std::strpbrk(own, "[]@") != nullptr) {
            std::snprintf(MessageBuffer(), kMessageBufferSize, "Object name cannot contain '[' or ']' or '@': %s",
                          EscapePageText(own));
            ReportError(MessageBuffer());
            return;
        }
        int32_t tag = container->IsArray() ? static_cast<CArray*>(container)->TagOf(this) : 0;
        out += '[';
        out += own;
        // The name went through Append (a code text's indentation is settled by now): the rest is plain
        // bytes.
        char tail[16] = "@";
        // The longest tag, -2147483648, takes 11 characters, so with "@" and "]" the tail needs 13
        // of the 16 bytes. It has no terminating zero; AppendBytes gets the length instead.
        char* end = std::to_chars(tail + 1, tail + sizeof tail - 1, tag).ptr;
        *end++ = ']';
        out.AppendBytes(static_cast<int>(end - tail), tail);
        return;
    }
    if (ReferrerCount() > 0) {
        CObject* referrer = ReferrerAt(0);
        int32_t index = -1;
        // Which record holds this object: the stored units answer, and no record's default is made.
        for (int32_t i = 0; i < referrer->PropertyCount(); ++i) {
            if (referrer->StoredPropertyValue(i) == this) {
                index = i;
                break;
            }
        }
        if (index < 0) return;
        MakeRoomForPath(out);
        referrer->GetPath(out, form, relativeTo, false);
        out += '.';
        out += referrer->PropertyName(index);
        return;
    }
    // The top of the climb gives the start word. When neither case fits, none is written, and
    // FindByPath answers null for a text that begins with a segment.
    if (form == kPathProject && IsProject())
        out += "project";
    else if (form == kPathRoot)
        out += "root";
}

CObject* CObject::FindByPath(const char* path) {
    if (path == nullptr || *path == 0) return nullptr;
    CObject* start = nullptr;
    const char* rest = path;
    if (StartsWith(path, "project")) {
        start = GetMovie();
        rest = path + 7;
    } else if (StartsWith(path, "movie")) {
        start = GetMovie();
        rest = path + 5;
    } else if (StartsWith(path, "root")) {
        start = GetProject(nullptr);
        rest = path + 4;
    } else if (StartsWith(path, "relative")) {
        start = this;
        rest = path + 8;
        // Each backslash is consumed even when no parent is left, so extra ones stay at the
        // topmost object.
        while (*rest == '\\') {
            CObject* parent = start->GetParent();
            if (parent != nullptr) start = parent;
            ++rest;
        }
    } else {
        return nullptr;
    }
    if (start == nullptr) return nullptr;
    return start->FindByRelativePath(rest);
}

// With "[Box@3].fill" the current object must be an array; its item with tag 3, or else the one
// named "Box", becomes current, and then its "fill" property must hold an object. The first
// segment that fails ends the search with null.
CObject* CObject::FindByRelativePath(const char* rest) {
    CObject* current = this;
    const char* p = rest != nullptr ? rest : "";
    while (*p == '.' || *p == '[') {
        if (*p == '.') {
            ++p;
            const char* end = p;
            while (*end != 0 && *end != '.' && *end != '[') ++end;
            CString name;
            name.AssignBytes(static_cast<int>(end - p), p);
            current = PropertyObject(current, name.data);
            if (current == nullptr) return nullptr;
            p = end;
            continue;
        }
        if (!current->IsArray()) return nullptr;
        ++p;
        const char* end = p;
        while (*end != 0 && *end != ']' && *end != '@') ++end;
        CString name;
        name.AssignBytes(static_cast<int>(end - p), p);
        bool hasTag = false;
        int32_t tag = 0;
        if (*end == '@') {
            const char* tagStart = end + 1;
            end = tagStart;
            while (*end != 0 && *end != ']') ++end;
            CString tagText;
            tagText.AssignBytes(static_cast<int>(end - tagStart), tagStart);
            // A tag text without digits reads as 0 and still counts as a tag.
            tag = static_cast<int32_t>(std::strtol(tagText.data, nullptr, 10));
            hasTag = true;
        }
        CArray* array = static_cast<CArray*>(current);
        // The tag decides first and the name is not compared with it, so an item found by its tag
        // may bear another name. The name serves only when there is no tag or no item has it.
        CUnit* item = hasTag ? array->ItemByTag(tag) : nullptr;
        if (item == nullptr) item = array->FindByName(name.data);
        // A match that is a clone ends the search; no other item of that name is tried.
        if (item == nullptr || !item->IsObject() || static_cast<CObject*>(item)->IsRuntimeClone() ||
            static_cast<CObject*>(item)->IsCloneOfElement())
            return nullptr;
        current = static_cast<CObject*>(item);
        p = *end == ']' ? end + 1 : end;
    }
    return current;
}

// Callers need no null check, but they all share the one empty object, so a change made to it is
// seen by the others.
CObject* FindByPathOrEmpty(CObject* object, const char* path) {
    static CObject* empty = [] {
        CObject* o = new CObject(0);
        SetNotCounted(o);
        return o;
    }();
    CObject* found = object != nullptr ? object->FindByPath(path) : nullptr;
    return found != nullptr ? found : empty;
}

// A null object leaves the earlier path and its mark as they were.
void SetLinkPath(CLinkRecord& link, CObject* object) {
    if (link.path == nullptr || object == nullptr) return;
    link.path->Empty();
    object->GetPath(*link.path, kPathProject, nullptr, true);
    if (link.linkSet != nullptr) *link.linkSet = 1;
}

const char* EscapePageText(const char* text) {
    static CString shared;
    // The buffer is emptied before the text is read, so the text must not be the result of an
    // earlier call.
    shared.Empty();
    for (const char* p = text != nullptr ? text : ""; *p != 0; ++p) {
        switch (*p) {
            case '<': shared += "&lt;"; break;
            case '>': shared += "&gt;"; break;
            case '&': shared += "&amp;"; break;
            case '\'': shared += "&#39;"; break;
            case '"': shared += "&quot;"; break;
            default: shared += *p; break;
        }
    }
    return shared.data;
}

void WriteObjectOptions(CString& out, CObject* object, const char* typeName, bool includeRoot) {
    if (object == nullptr) return;
    CObject* root = object->GetRoot();
    CArray* list = new CArray(true);
    // This reference holds the list during the walk and is given back at the end.
    AddReference(list);
    if (includeRoot) list->AddUnit(root, -1, 0);
    root->CollectObjectsOfType(list, typeName, true, false);
    for (int32_t i = 0; i < list->Count(); ++i) {
        CUnit* item = list->ItemAt(i);
        if (!item->IsObject()) continue;
        CObject* o = static_cast<CObject*>(item);
        const char* own = o->GetName();
        if (own == nullptr || *own == 0) continue;
        CString path;
        o->GetPath(path, kPathRoot, nullptr, true);
        out += "<option value='";
        // Path and name are escaped in separate statements because both results use the same
        // buffer; each is appended before the next call. The path stands in single quotes, which
        // is why that character is escaped too.
        out += EscapePageText(path.data);
        out += "' depth='";
        out.AppendInt(o->GetDepth());
        out += "'><img src='small_";
        out += o->GetTypeKeyword();
        out += ".bitmap'><spacer width=6>";
        out += EscapePageText(own);
    }
    ReleaseReference(list);
}

const char* CObject::GetFileType() {
    static CString shared;
    shared = GetClassName();
    shared.MakeLower();
    return shared.data;
}

void CString::AppendObjectLink(CObject* object) {
    // A text that already begins with a link gets no second one; a link further on does not
    // prevent it.
    if (length > 0 && data[0] == 4) return;
    if (object == nullptr) return;
    // For a clone the path of its source is written, as FindByRelativePath refuses items that are
    // clones.
    CObject* named = object->ClonedFrom() != nullptr ? object->ClonedFrom() : object;
    CString path;
    named->GetPath(path, kPathRoot, nullptr, true);
    // The bytes 4 and 5 enclose the path, and the check at the top recognizes a link by the 4.
    AppendChar(4);
    Append(path);
    AppendChar(5);
}
