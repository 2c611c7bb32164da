/*
 * Decides whether an object counts as a named type and walks object trees to list the objects that
 * do. The walks recurse through collectors in two forms: the CObject forms visit child properties,
 * and the CArray forms visit the items first and then, as a rule, the child properties, often by
 * handing on to the CObject form. CollectObjectsOfType matches by IsType, while the other
 * collectors use fixed tests. The list functions and FindUniqueElement start these walks, nearly
 * always from the root, and gather the results in a fresh array.
 */
#include "object/type_tests.h"

#include <cstdio>

#include "core/text_string.h"
#include "object/array.h"
#include "object/object.h"
#include "object/object_paths.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_ids.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

ScriptIsTypeCaller g_isTypeCaller = nullptr;


bool MovieTest(CObject* o) { return o->IsMovie() || o->IsA(kTypeMovie); }
bool SlideShowTest(CObject* o) { return o->IsSlideShow() || o->IsClassName("SlideShow"); }
bool IsScriptElement(CObject* o) { return o->IsA(kTypeScriptElement) || o->IsClassName("ActionsElement"); }
bool HasPhysics(CObject* o) {
    return o->IsImage() && o->HasProperty("enable_physics") && o->GetBooleanProperty("enable_physics");
}

CArray* NewList() { return new CArray(true); }

void Add(CArray* list, CObject* object) { list->AddUnit(object, -1, 0); }

// Calls f on the object values of the child properties (flag 0x8000).
template <class F>
void ForEachChildProperty(CObject* o, F f) {
    // The flag is tested before the value is touched, so a value without kPropChild is never
    // dereferenced; PropertyCount is read again on each round.
    for (int32_t i = 0; i < o->PropertyCount(); ++i) {
        CUnit* value = o->PropertyValue(i);
        if ((o->PropertyFlags(i) & kPropChild) && value->IsObject()) f(static_cast<CObject*>(value));
    }
}

template <class F>
void ForEachItemObject(CArray* a, F f) {
    for (int32_t i = 0; i < a->Count(); ++i) {
        CUnit* item = a->ItemAt(i);
        if (item->IsObject()) f(static_cast<CObject*>(item));
    }
}

// One step of the typed collection over one child value.
int32_t CollectTypedChild(CObject* v, CArray* list, const char* name, bool climb, bool branches) {
    // Example with a climbable, non-matching group holding two matching sounds: climb alone adds
    // both sounds and returns 2; branches alone adds the group and returns 0; with both, the group
    // comes first, then the sounds, and the count is still 2. The count covers matches, never
    // branches.
    int32_t count = 0;
    if (v->IsType(name, nullptr)) {
        Add(list, v);
        count = 1;
    } else if (v->CanClimb() && branches) {
        CArray* found = NewList();
        AddReference(found);
        // A nested branch adds to the list without raising the count, so the count alone would
        // miss a group whose only match lies two levels down when climb is off; hence the second
        // test.
        if (v->CollectObjectsOfType(found, name, climb, branches) > 0 || found->Count() > 0) Add(list, v);
        ReleaseReference(found);
    }
    if (v->CanClimb() && climb) count += v->CollectObjectsOfType(list, name, climb, branches);
    return count;
}

}  // namespace

void SetScriptIsTypeCaller(ScriptIsTypeCaller caller) { g_isTypeCaller = caller; }

// The built-in words are compared without case and come before the class-name test. A script's
// isType can only add a yes: when it answers no, the built-in rules still decide.
bool CObject::IsType(const char* typeName, CScriptContext* ctx) {
    if (typeName == nullptr) return false;
    if (IsScriptClass() && g_isTypeCaller != nullptr && IsPropertyFunction("isType") &&
        g_isTypeCaller(this, typeName, ctx))
        return true;
    if (CompareNoCase(typeName, "Sprite") == 0) return IsSprite();
    if (CompareNoCase(typeName, "Element") == 0)
        return IsSprite() || IsSound() || IsScriptElement(this) || IsElementKind();
    if (CompareNoCase(typeName, "Script") == 0) return MovieTest(this) || IsScriptElement(this);
    if (CompareNoCase(typeName, "Playable") == 0) return IsProject() || IsAnimateFrames() || IsSound();
    if (CompareNoCase(typeName, "Moveable") == 0) return IsImage();
    if (CompareNoCase(typeName, "Movie") == 0) return IsProject() || SlideShowTest(this);
    if (CompareNoCase(typeName, "AttachImage") == 0) {
        // An attachable image is not a copy, lies under one of the three parent types and is a
        // paint, a bitmap or a project: type id 257 under a Layer passes, and without such a
        // parent it fails.
        if (copyFlag != 0) return false;
        if (!IsParentOfTypeName("Project", false) && !IsParentOfTypeName("Layer", false) &&
            !IsParentOfTypeName("MenuElement", true))
            return false;
        if (GetTypeId() == kTypePaint || GetTypeId() == kTypeBitmap) return true;
        if (GetTypeId() == kTypeMenuElement) return false;
        return IsProject();
    }
    return IsClassName(typeName);
}

// ---- collectors: base forms over the child properties ----

void CObject::CollectSprites(CArray* list, bool addSelf) {
    // Exclusion hides the whole subtree, not just this object.
    if (spriteListExclusion != 0) return;
    // Animated frames are listed as one sprite; their children are not entered.
    if (IsAnimateFrames()) {
        if (addSelf && IsSprite()) Add(list, this);
        return;
    }
    ForEachChildProperty(this, [list](CObject* v) { v->CollectSprites(list, true); });
    if (addSelf && IsSprite()) Add(list, this);
}

void CObject::CollectPhysics(CArray* list) {
    ForEachChildProperty(this, [list](CObject* v) { v->CollectPhysics(list); });
    if (HasPhysics(this)) Add(list, this);
}

void CObject::CollectScripts(CArray* list) {
    ForEachChildProperty(this, [list](CObject* v) { v->CollectScripts(list); });
    if (IsScriptElement(this) || MovieTest(this)) Add(list, this);
}

// Adds nothing itself; projects are recognised in the CArray form only.
void CObject::CollectProjects(CArray* list) {
    ForEachChildProperty(this, [list](CObject* v) { v->CollectProjects(list); });
}

void CObject::CollectSounds(CArray* list) {
    if (IsSound()) Add(list, this);
    ForEachChildProperty(this, [list](CObject* v) { v->CollectSounds(list); });
}

void CObject::CollectBitmaps(CArray* list) {
    if (IsBitmap()) Add(list, this);
    ForEachChildProperty(this, [list](CObject* v) { v->CollectBitmaps(list); });
}

void CObject::CollectSlideShows(CArray* list) {
    ForEachChildProperty(this, [list](CObject* v) { v->CollectSlideShows(list); });
    if (SlideShowTest(this)) Add(list, this);
}

void CObject::CollectEditBoxes(CArray* list) {
    ForEachChildProperty(this, [list](CObject* v) { v->CollectEditBoxes(list); });
    if (IsA(kTypeEditBox)) Add(list, this);
}

int32_t CObject::CollectObjectsOfType(CArray* list, const char* typeName, bool climb, bool branches) {
    int32_t count = 0;
    // The object itself is not tested, so callers that want it in the list add it themselves.
    ForEachChildProperty(this, [&](CObject* v) { count += CollectTypedChild(v, list, typeName, climb, branches); });
    return count;
}

// ---- container forms: the items first ----

void CArray::CollectSprites(CArray* list, bool addSelf) {
    // Tested here as well as in the CObject form, since the items are walked before that form
    // runs.
    if (spriteListExclusion != 0) return;
    if (IsAnimateFrames()) {
        CObject::CollectSprites(list, addSelf);
        return;
    }
    ForEachItemObject(this, [list](CObject* v) { v->CollectSprites(list, true); });
    CObject::CollectSprites(list, addSelf);
}

void CArray::CollectPhysics(CArray* list) {
    ForEachItemObject(this, [list](CObject* v) { v->CollectPhysics(list); });
    CObject::CollectPhysics(list);
}

void CArray::CollectScripts(CArray* list) {
    ForEachItemObject(this, [list](CObject* v) { v->CollectScripts(list); });
    CObject::CollectScripts(list);
}

void CArray::CollectProjects(CArray* list) {
    // A project goes in ahead of the projects inside it, and its child properties are not
    // searched; other containers search both items and properties.
    if (IsProject()) {
        Add(list, this);
        ForEachItemObject(this, [list](CObject* v) { v->CollectProjects(list); });
        return;
    }
    ForEachItemObject(this, [list](CObject* v) { v->CollectProjects(list); });
    CObject::CollectProjects(list);
}

void CArray::CollectSounds(CArray* list) {
    if (IsSound()) Add(list, this);
    ForEachItemObject(this, [list](CObject* v) { v->CollectSounds(list); });
    // Walks the properties directly because CObject::CollectSounds would add this container a
    // second time.
    ForEachChildProperty(this, [list](CObject* v) { v->CollectSounds(list); });
}

void CArray::CollectBitmaps(CArray* list) {
    if (IsBitmap()) Add(list, this);
    ForEachItemObject(this, [list](CObject* v) { v->CollectBitmaps(list); });
    ForEachChildProperty(this, [list](CObject* v) { v->CollectBitmaps(list); });
}

void CArray::CollectSlideShows(CArray* list) {
    ForEachItemObject(this, [list](CObject* v) { v->CollectSlideShows(list); });
    CObject::CollectSlideShows(list);
}

void CArray::CollectEditBoxes(CArray* list) {
    ForEachItemObject(this, [list](CObject* v) { v->CollectEditBoxes(list); });
    CObject::CollectEditBoxes(list);
}

int32_t CArray::CollectObjectsOfType(CArray* list, const char* typeName, bool climb, bool branches) {
    int32_t count = 0;
    // Exclusion leaves out the items only; child properties are still searched, unlike in
    // CollectSprites.
    if (spriteListExclusion == 0) {
        ForEachItemObject(this, [&](CObject* v) { count += CollectTypedChild(v, list, typeName, climb, branches); });
    }
    return count + CObject::CollectObjectsOfType(list, typeName, climb, branches);
}

// ---- the unique element of a name ----

CObject* CObject::FindUniqueElement(const char* elementName, const char* kindWord, const char* typeName,
                                    CScriptContext* ctx) {
    // Searches the whole tree from the root, so the answer does not depend on which object of the
    // tree is asked. Unknown and ambiguous names both give null after reporting. The result is
    // handed back without a reference of its own.
    CArray* found = NewList();
    AddReference(found);
    CObject* root = GetRoot();
    root->CollectObjectsOfType(found, typeName, true, false);
    CArray* kept = NewList();
    AddReference(kept);
    for (int32_t i = 0; i < found->Count(); ++i) {
        CUnit* item = found->ItemAt(i);
        if (!item->IsObject()) continue;
        CObject* o = static_cast<CObject*>(item);
        // Copies are passed over, so an element and its copies of the same name still count as
        // one.
        if (o->copyFlag == 0 && o->NameEqualsNoCase(elementName)) Add(kept, o);
    }
    CObject* result = nullptr;
    if (kept->Count() == 1) {
        result = static_cast<CObject*>(kept->ItemAt(0));
    } else if (kept->Count() > 1) {
        std::snprintf(MessageBuffer(), kMessageBufferSize, "More than one %s (\"%s\")", kindWord,
                      CString(EscapePageText(elementName)).data);
        ReportScriptError(MessageBuffer(), ctx);
        OutputMessage("<~><font color=#000080></~> - use a <~><b></~>link<~></b></~> instead<~></font></~>");
        for (int32_t i = 0; i < kept->Count(); ++i) {
            CString path;
            static_cast<CObject*>(kept->ItemAt(i))->GetPath(path, 0, nullptr, true);
            CString line(" - ");
            line += EscapePageText(path.data);
            OutputMessage(line.data);
        }
    } else {
        std::snprintf(MessageBuffer(), kMessageBufferSize, "Cannot find %s (\"%s\")", kindWord,
                      CString(EscapePageText(elementName)).data);
        ReportScriptError(MessageBuffer(), ctx);
        OutputMessage(" - make sure the element has properties enabled");
    }
    ReleaseReference(kept);
    ReleaseReference(found);
    return result;
}

// ---- the lists of the script methods ----

CArray* GetSpriteList(CObject* object, bool addRoot) {
    CArray* list = NewList();
    CObject* root = object->GetRoot();
    // The walk below tests descendants only; the root is added on request without a type test.
    if (addRoot) Add(list, root);
    root->CollectObjectsOfType(list, "Sprite", true, false);
    return list;
}

CArray* GetPhysicsList(CObject* object) {
    CArray* list = NewList();
    // CollectPhysics tests the root too, so it can appear itself, after its descendants.
    object->GetRoot()->CollectPhysics(list);
    return list;
}

CArray* GetScriptList(CObject* object) {
    CArray* list = NewList();
    object->GetRoot()->CollectScripts(list);
    return list;
}

CArray* GetProjectList(CObject* object) {
    CArray* list = NewList();
    object->GetRoot()->CollectProjects(list);
    return list;
}

CArray* GetSoundList(CObject* object) {
    CArray* list = NewList();
    // Goes by IsType rather than CollectSounds, so a root that is itself a sound is not listed.
    object->GetRoot()->CollectObjectsOfType(list, "Sound", true, false);
    return list;
}

CArray* GetSlideShowList(CObject* object) {
    CArray* list = NewList();
    object->GetRoot()->CollectObjectsOfType(list, "SlideShow", true, false);
    return list;
}

CArray* GetEditBoxList(CObject* object) {
    CArray* list = NewList();
    object->GetRoot()->CollectObjectsOfType(list, "EditBox", true, false);
    return list;
}

CArray* GetObjectList(CObject* object, const char* typeName, bool addThis, bool climb, bool branches,
                      CScriptContext* ctx) {
    CArray* list = NewList();
    // Starts at the object rather than the root. The context reaches only this test; descendants
    // are tested with a null one.
    if (addThis && object->IsType(typeName, ctx)) Add(list, object);
    object->CollectObjectsOfType(list, typeName, climb, branches);
    return list;
}
