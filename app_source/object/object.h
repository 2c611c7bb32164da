// CObject (script class "Object", type ids 1 and 220): the base of every document, element,
// behaviour, window and runtime-library object. It adds to CUnit a type chain and class-name list, a
// name, state bytes, the typed and notified properties, and the links to the objects and containers
// that hold it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/string_list.h"
#include "core/text_string.h"
#include "core/vector.h"
#include <vector>

#include "object/local_classes.h"
#include "object/object_descriptor.h"
#include "object/pointer_list.h"
#include "object/unit.h"
#include "values/flags.h"

// What a record holds in place of a default that its object makes on the record's first read
// (CObject::MakeDefaultOnRead): one shared unit, never counted. Every reader of a record's value is
// handed the made unit instead; a look at the stored unit alone (StoredPropertyValue) sees a Null.
class CDefaultOnRead final : public CUnit {
public:
    constexpr CDefaultOnRead() { refCount = -1; }
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t) override { return this; }
};
extern CDefaultOnRead g_defaultOnRead;

// One property: name, value unit, flag word and declared type code (-1 untyped).
struct CPropertyRecord {
    const char* name;
    CUnit* value;
    uint32_t flags;
    int32_t typeCode;
};

// One row of a class's property table declared into a fresh object (CObject::DeclareNewRows): the
// unit is stored as DeclareNew stores it, or, with typeCode kRowAsNewUnit, as DeclareNewUnit does.
struct CNewPropertyRow {
    static constexpr int32_t kRowAsNewUnit = INT32_MIN;
    const char* name;
    CUnit* unit;
    uint32_t flags;
    int32_t typeCode;
};

// A class's table of new rows made ready once (CObject::PrepareRows) and stored into each fresh object
// of the class in one step (CObject::DeclarePreparedRows): the records as DeclareNewRows would store
// them, names interned and type codes settled. A row prepared without a unit takes one the object
// brings, a unit nobody holds yet.
struct CPreparedRows {
    static constexpr int32_t kTypeOfUnit = INT32_MIN + 1;  // the type code comes from the object's unit
    std::vector<CPropertyRecord> records;
    // The references the rows with a fixed unit take, added per distinct unit: how many rows count it.
    struct Shared {
        CUnit* unit;
        int32_t rows;
    };
    std::vector<Shared> shared;
    // The first sharedDefaults entries of shared are shared defaults (MakeSharedDefault), whose counts
    // only have to stay far from 0 and from the largest count: their references are added ahead for a
    // batch of objects at once, and countedAhead objects of the last batch are still to come.
    int32_t sharedDefaults = 0;
    mutable int32_t countedAhead = 0;
    bool assignedLast = false;  // a row is flagged kPropAlwaysSaved
};

// The references of shared defaults are taken ahead for this many new objects at a time.
constexpr int32_t kSharedDefaultBatch = 4096;
// Counts one new object against the batch its shared defaults' references were taken ahead for
// (countedAhead objects of it are still to come). True when the batch was used up: the caller then
// adds kSharedDefaultBatch references per row for a new batch, whose first object this is. Objects
// may be made on several threads: the number left is read and written whole.
inline bool StartsSharedDefaultBatch(int32_t& countedAhead) {
    std::atomic_ref<int32_t> ahead(countedAhead);
    int32_t left = ahead.load(std::memory_order_relaxed);
    const bool starts = left <= 0;
    if (starts)
        left = kSharedDefaultBatch;
    ahead.store(left - 1, std::memory_order_relaxed);
    return starts;
}

// A unit an object brings for a row of a prepared table.
struct COwnRowUnit {
    int32_t row;
    CUnit* unit;
};

struct CDrawArgs;
class CListenerRegistry;

// Frees a listener registry (values/runtime/events.cpp), releasing its functions.
struct CListenerRegistryDeleter {
    void operator()(CListenerRegistry* registry) const;
};

// Counts every change that can alter what a script name means for an object: the parents that lead
// to its project, its class names, and the local classes, globals and statics known to projects.
// Compiled statements keep the meaning they found for a name while the count stays the same.
extern uint32_t g_nameScopeEpoch;
inline void ChangedNameScopes() { ++g_nameScopeEpoch; }
// Counts changes of property values (quiet ones included) and of the items of display elements, so
// that what is derived from the values of many objects (the kept bounds of display elements) knows
// when to derive it again.
extern uint64_t g_objectChangeEpoch;

// A change scope (opened by the element layer around work confined to one element's subtree, such as
// a button showing another state set): while one is open, each counted change is checked against the
// scope's root. g_scopeChangesInSubtree counts the changes made to objects that reach the root through
// a single holder at every step; any other change spoils the scope, whose changes then count for
// everybody as before.
class CObject;
extern const CObject* g_changeScopeRoot;
extern uint64_t g_scopeChangesInSubtree;
extern bool g_changeScopeSpoiled;
void NoteScopedChange(const CObject* changed);
// A change that the element geometry count takes as one however often it is made before the next
// reading (an element moved): it spoils the scope unless made under the root, and is not counted.
void NoteScopedMove(const CObject* changed);
inline void CountObjectChange(const CObject* changed) {
    ++g_objectChangeEpoch;
    if (g_changeScopeRoot != nullptr) NoteScopedChange(changed);
}

// The index by name of an object with many properties (object_properties.cpp).
struct CPropertyNameIndex;
struct CPropertyNameIndexDeleter {
    void operator()(CPropertyNameIndex* index) const;
};

// The fields of an object that few objects use, kept apart so that a plain object stays small.
struct CObjectSide {
    CString fileName;
    CString loadFileName;
    CString exportFileName;
    CString identityText;
    CString exportVariableName;
    uint32_t exportOptions = 0;
    // The classes above a script-declared class, outermost first ("Object" or the built-in class it
    // extends, then one name per script-declared base class, the direct base last).
    CStringList baseClassNames;
    CLocalClassTable localClasses;
    CFlags flagSet;  // embedded, never counted
    void* window = nullptr;
    void* secondWindow = nullptr;
    CObject* viewObject = nullptr;
    void* cachedPointer = nullptr;
    CObject* interfaceObject = nullptr;  // held by a counted reference
    // The event listeners registered on the object, made by the first addEventListener.
    std::unique_ptr<CListenerRegistry, CListenerRegistryDeleter> listenerRegistry;
    // The interface object's flag word (2 ask it first on save, 4 floating properties window, 8 pass
    // file names on).
    uint32_t interfaceFlags = 0;
    // A container's selected frames, ascending item indices.
    CVector selectedFrames;
    // The property records by name, made by the first lookup once the object holds many records.
    std::unique_ptr<CPropertyNameIndex, CPropertyNameIndexDeleter> nameIndex;

    CObjectSide() { flagSet.refCount = -1; }
    // Side records come from the pooled allocator.
    static void* operator new(size_t size);
    static void operator delete(void* p);
};

class CObject : public CUnit {
public:
    explicit CObject(uint32_t flags = 0);
    // An object of a class whose whole type chain and class names are known up front: it takes the
    // class's descriptor in one step instead of one step per type and class name.
    CObject(uint32_t flags, const CObjectDescriptor* chain);
    // Second phase of destruction: frees the members (runs the first phase when nobody did).
    ~CObject() override;

    // Objects come from the object allocator.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    // First phase of destruction: deactivate, end the run, leave the histories and the selection,
    // release the interface object and the properties.
    void PreDestroy() override;

    // Identity.
    const CUnitClass& Class() const override;
    int32_t GetTypeId() const override { return descriptor_->TypeId(); }
    bool IsA(int32_t id) const override;
    const char* GetClassName() const override { return descriptor_->ClassName(); }
    bool IsClassName(const char* name) const override;
    void SetName(const char* text, uint32_t flags) override;
    const char* GetName() const override;
    bool NameEqualsNoCase(const char* text) const override;
    bool IsSelectable() const override { return selectableFlag != 0; }
    bool IsPlainData() const override { return propertyCount == 0; }
    bool IsScriptClass() const override { return classInstance != 0; }
    void RequestRename() override { renameFlag = 1; }
    const char* AsText(CScriptContext* ctx) override { (void)ctx; return name.data; }
    const char* GetScriptBaseClass() const;

    // The type chain and class-name list only grow; an id or name already present changes nothing.
    void AddType(int32_t id);
    void AddClassName(const char* text);
    int32_t TypeChainCount() const { return descriptor_->TypeChainCount(); }
    int32_t TypeChainAt(int32_t i) const { return descriptor_->TypeChainAt(i); }
    const CStringList& ClassNames() const { return descriptor_->ClassNames(); }
    const CObjectDescriptor* Descriptor() const { return descriptor_; }
    // The descriptor of a plain object: types 1 and 220 and the class name "Object".
    static const CObjectDescriptor* PlainChain();

    // The named flag set.
    bool HasFlag(const char* flag) const { return side_ && side_->flagSet.Contains(flag); }
    void SetFlag(const char* flag, bool on) {
        if (on || side_) EditSide().flagSet.Set(flag, on);
    }
    CFlags& Flags() { return EditSide().flagSet; }

    // Parents: the objects whose back-linked properties hold this one, and the containers holding it.
    virtual CObject* GetParent();
    virtual bool HasParents() const;
    uint32_t GetHolderPropertyFlags() const;
    int32_t ReferrerCount() const { return referrers.Count(); }
    CObject* ReferrerAt(int32_t i) const { return static_cast<CObject*>(referrers.At(i)); }
    int32_t ContainerCount() const { return containers.Count(); }
    CObject* ContainerAt(int32_t i) const { return static_cast<CObject*>(containers.At(i)); }
    void AddReferrer(CObject* holder) {
        referrers.Push(holder);
        NoteHeldBy(holder);
        ChangedNameScopes();
    }
    void RemoveReferrer(CObject* holder);
    void AddContainer(CObject* container) {
        containers.Push(container);
        NoteHeldBy(container);
        ChangedNameScopes();
    }
    void RemoveContainer(CObject* container);

    // State readers and switches.
    virtual bool IsVisible() const { return visible != 0; }
    // A change of the switch counts as a change of the object (CountObjectChange): what is kept of
    // the visible children alone (a sprite's bounds) is taken again.
    void SetVisible(bool on) {
        if (visible != on) {
            visible = on;
            CountObjectChange(this);
        }
    }
    virtual bool IsVisibleInTree() const { return visible != 0; }
    virtual bool GetDelayFlag() const { return delayFlag != 0; }
    virtual bool GetStartShowFlag() const { return startShowFlag != 0; }
    virtual bool GetStartPlayFlag() const { return startPlayFlag != 0; }
    virtual bool GetKeepPlaceFlag() const { return keepPlaceFlag != 0; }
    virtual bool IsRunMode() const { return runMode != 0; }
    virtual void Activate() { active = 1; }
    virtual void Deactivate() { active = 0; }

    // Type and capability questions that the element, movie and behaviour classes answer.
    virtual bool IsLayer() const { return false; }
    virtual bool IsButton() const { return false; }
    virtual bool IsElementKind() const { return false; }
    virtual bool IsMovie() const { return false; }
    virtual bool IsAnimateFrames() const { return false; }
    virtual bool IsSlideShow() const { return false; }
    virtual bool IsAction() const { return false; }
    virtual bool IsDelay() const { return false; }
    virtual bool CanBeShown() const { return false; }
    virtual bool CanBeSprite() const { return false; }
    virtual bool CanBeSelected() const { return false; }
    virtual bool CanStartShow() const { return false; }
    virtual bool CanStartPlay() const { return false; }
    virtual bool CanKeepPlace() const { return false; }
    virtual bool CanHaveVelocity() const { return false; }
    virtual bool CanBeTiled() const { return false; }
    virtual bool CanBeDragged() const { return false; }
    virtual bool CanHaveEvents() const { return false; }

    // Passes and services that later parts of the program fill in; no-ops in the plain object.
    virtual void EndRun();
    // The object's redraw-self operation (elements invalidate their area).
    virtual void RequestRedraw() {}
    // Redraw requests travel up: to every referrer, then to every container.
    virtual void Redraw(bool flag);
    // The redraw-self operation of each visible object held in a property.
    virtual void RedrawChildren();
    // Render requests travel up the same way; true when one of the holders rendered.
    virtual bool Render(uint32_t flags);
    virtual void PlaceHandles() {}
    virtual void RemoveHandles(CObject* owner) { (void)owner; }
    // Rebuilds the matrix of a display element from its properties; nothing for other objects.
    virtual void UpdateMatrix() {}
    // Whether ancestor is this object or one of its ancestors, with (x, y) of the ancestor's
    // coordinates mapped into this object's (display elements map by their own matrix).
    virtual bool MapPointFromAncestor(CObject* ancestor, int32_t& outX, int32_t& outY, int32_t x, int32_t y);

    // Show and hide (flags: 8 children, 0x10 parents, 0x20 redo, 0x1000 hide lock, ...).
    virtual void Show(uint32_t flags);
    virtual void Hide(uint32_t flags);
    virtual void ShowChildren(uint32_t flags);
    virtual void HideChildren(uint32_t flags);
    virtual void ShowParents();

    // Change notifications around every change of a property's value.
    virtual void BeforePropertyChange(int32_t index) { (void)index; }
    virtual void AfterPropertyChange(int32_t index) { (void)index; }
    // A property record now holds another unit (index -1: the whole table was cleared), notified or
    // not. Only objects that mark themselves display elements are told: what they keep of their own
    // values goes stale, while the values of every other object stay as kept.
    virtual void PropertyUnitReplaced(int32_t index) { (void)index; }
    // The unit of a property record had its value changed in place by the record's own writers
    // (told to display elements only, as above).
    virtual void PropertyWrittenInPlace(int32_t index) { (void)index; }
    // A row of keptRows_ is about to be read through its unit: the object writes the value it keeps
    // into the unit (or puts a unit holding it into the row) and takes the row out of keptRows_.
    virtual void ReleaseKeptValue(int32_t index) { keptRows_ &= static_cast<uint16_t>(~(1u << KeptBit(index))); }

    // The interface object (held by a counted reference).
    CObject* GetInterfaceObject() const { return Side().interfaceObject; }
    void SetInterfaceObject(CObject* object);

    // Declaration (constructors keep the returned index). ReserveProperties makes room for n
    // properties at once, so a class that declares many grows its table once.
    void ReserveProperties(int32_t n);
    int32_t DeclareBoolean(const char* propertyName, bool value, uint32_t flags);
    int32_t DeclareText(const char* propertyName, const char* text, uint32_t flags);
    int32_t DeclareNumber(const char* propertyName, double value, uint32_t flags);
    // Appends a property that the object is known not to have yet, without looking for it (a class
    // declaring its table into a fresh object), and takes a reference to the unit.
    int32_t DeclareNew(const char* propertyName, CUnit* fresh, uint32_t flags, int32_t typeCode) {
        return DeclareValue(propertyName, fresh, flags, typeCode);
    }
    // Stores a unit under a name that the object is known not to have yet, as SetPropertyUnit stores
    // a new property, without looking for it.
    int32_t DeclareNewUnit(const char* propertyName, CUnit* unit, uint32_t flags);
    // Declares rows whose names the object is known not to have yet, in order, with the outcome of
    // one DeclareNew or DeclareNewUnit call per row and one table growth for all of them.
    void DeclareNewRows(const CNewPropertyRow* rows, int32_t n);
    // Prepares rows for DeclarePreparedRows. A row with a unit keeps that unit for every object: it must
    // be no object, and a row stored as DeclareNewUnit stores it no simple value (those would be copied
    // per object). A row without a unit takes the unit each object brings.
    static CPreparedRows PrepareRows(const CNewPropertyRow* rows, int32_t n);
    // Declares the prepared rows, in order, with the same outcome as DeclareNewRows of the rows they
    // were prepared from (own units in place of the missing ones): one table growth and one copy of
    // the records, then the references and back links.
    void DeclarePreparedRows(const CPreparedRows& prepared, const COwnRowUnit* own, int32_t ownCount);
    // DeclarePreparedRows without telling a display element that rows were added: for an element's
    // constructor, which takes what it keeps of its new rows itself right after.
    void StorePreparedRows(const CPreparedRows& prepared, const COwnRowUnit* own, int32_t ownCount);
    int32_t DeclareUnsigned(const char* propertyName, uint32_t value, uint32_t flags);
    int32_t DeclareInteger(const char* propertyName, int32_t value, uint32_t flags);
    bool DeclareScriptProperty(const char* propertyName, int32_t typeCode, CScriptContext* ctx);
    void DeclareVariable(const char* propertyName, CUnit* unit);

    // Access.
    int32_t PropertyCount() const { return propertyCount; }
    const char* PropertyName(int32_t i) const { return properties[i].name; }
    // The value of a record. An object that keeps a row's value outside its unit (keptRows_) first
    // writes it into the unit, and from then on keeps it there.
    // A record whose default is made on its first read gets it here.
    CUnit* PropertyValue(int32_t i) const {
        if ((keptRows_ >> KeptBit(i)) & 1) [[unlikely]]
            ReleaseKeptRow(i);
        CUnit* value = properties[i].value;
        if (value == &g_defaultOnRead) [[unlikely]]
            return StoreDefaultOnRead(i);
        return value;
    }
    // Whether record i still waits for its first read to have its default made.
    bool DefaultWaitsForRead(int32_t i) const { return properties[i].value == &g_defaultOnRead; }
    // The unit of record i for a walk over the objects the records hold: the stored unit, with a
    // default made on first read made now (the walk may hand it on or change it).
    CUnit* VisitedPropertyValue(int32_t i) const {
        CUnit* value = properties[i].value;
        if (value == &g_defaultOnRead) [[unlikely]]
            return StoreDefaultOnRead(i);
        return value;
    }
    // Makes the default of record i, which holds g_defaultOnRead: a new unit that nobody holds yet.
    // Only a class that stores g_defaultOnRead in its records makes anything.
    virtual CUnit* MakeDefaultOnRead(int32_t i);
    // The unit a record holds as it stands: for asking which unit it is or what type it has, never for
    // its value or for handing it on (a value kept outside the unit may be newer).
    CUnit* StoredPropertyValue(int32_t i) const { return properties[i].value; }
    uint32_t PropertyFlags(int32_t i) const { return properties[i].flags; }
    int32_t PropertyTypeCode(int32_t i) const { return properties[i].typeCode; }
    int32_t FindProperty(const char* propertyName) const;
    // FindProperty for a name that the records [from, to) are known not to hold: only the others
    // are looked at (a class whose declared rows stand in one block, asked for another name).
    int32_t FindPropertyOutside(const char* propertyName, int32_t from, int32_t to) const;
    bool HasProperty(const char* propertyName) const override { return FindProperty(propertyName) != -1; }
    bool GetBooleanProperty(const char* propertyName) const;
    const char* GetTextProperty(const char* propertyName) const;
    double GetNumberProperty(const char* propertyName) const;
    uint32_t GetUnsignedProperty(const char* propertyName) const;
    bool IsPropertyUndefined(const char* propertyName) const;
    bool IsPropertyFunction(const char* propertyName) const;
    double GetNumberPropertyClamped(int32_t index, double minimum, double maximum) const;
    void CopyPropertyTo(const char* propertyName, CObject* other);
    bool IsOrdinaryProperty(const char* propertyName) const;

    CUnit* GetProperty(const char* propertyName, CScriptContext* ctx) override;
    int32_t SetProperty(const char* propertyName, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override {
        return SetPropertyUnit(propertyName, value, setFlags, ctx);
    }
    bool SetPropertyIndex(int32_t index, CUnit* unit, uint32_t setFlags, CScriptContext* ctx);
    // SetPropertyIndex for its most common quiet write (a loaded value): a record holding the null
    // unit or a shared default takes a unit that nobody holds but a caller who handed it over, with
    // nothing to compare, convert, copy or notify. False, with nothing done, for any other write.
    bool ReplaceDefaultQuietly(int32_t index, CUnit* unit, uint32_t setFlags);
    // What GetProperty gives for the property at index, found by a name that is no pseudo-property.
    CUnit* GetPropertyAt(int32_t index, CScriptContext* ctx);
    // Whether the name is one of the pseudo-properties served from the object's own fields.
    static bool IsPseudoPropertyName(const char* propertyName);
    // The store SetPropertyIndex makes of a Number, Integer, Unsigned or Boolean (typeId) of that
    // value, made without the unit: held, the unit is one somebody else holds, else one nobody holds.
    // Done, true, only where it changes the stored unit in place (a plain property alone holding a
    // unit of that type) or nothing at all; false with nothing done otherwise.
    bool StoreSimpleInPlace(int32_t index, int32_t typeId, double value, bool held, uint32_t setFlags);
    // The value of the property at index, for a change in place: a shared default (MakeSharedDefault)
    // is first replaced by a copy of its own, quietly (the value is the same).
    CUnit* OwnValueAt(int32_t index);
    int32_t SetPropertyUnit(const char* propertyName, CUnit* unit, uint32_t flags, CScriptContext* ctx);
    // SetPropertyUnit for a name that the records [from, to) are known not to hold.
    int32_t SetPropertyUnitOutside(const char* propertyName, CUnit* unit, uint32_t flags, CScriptContext* ctx,
                                   int32_t from, int32_t to);
    // SetPropertyUnitOutside for a name that is its own lasting copy (InternedText gives it back as it
    // is), as a record keeps an interned name.
    int32_t SetLastingPropertyOutside(const char* lastingName, CUnit* unit, uint32_t flags, CScriptContext* ctx,
                                      int32_t from, int32_t to);

    CUnit* EnumHasNext(int32_t position, CScriptContext* ctx) override;
    CUnit* EnumValue(int32_t position, CScriptContext* ctx) override;
    CUnit* EnumPropertyName(int32_t position, CScriptContext* ctx) override;

    // The saved-index list: properties flagged 4 (8 in run mode) whose object values are children.
    void BuildSavedPropertyList(bool runModeList);
    // The flag a record must carry to be listed by BuildSavedPropertyList(runModeList).
    uint32_t SavedPropertyMask(bool runModeList) const;
    int32_t SavedPropertyCount() const { return savedIndices.Count(); }
    int32_t SavedPropertyAt(int32_t i) const { return savedIndices.At(i); }

    // Releases every property and empties the arrays and the interned names.
    void ClearProperties();

    // A plain script object (of this class exactly, keeping no record elsewhere and tied to no
    // window) lists the units of its counted records; objects of other classes are left to their
    // owners.
    bool VisitHeldUnits(void (*visit)(CUnit* held, void* arg), void* arg) override;
    void ReleaseHeldUnits() override { ClearProperties(); }
    // The test of VisitHeldUnits, for the classes deriving from this one.
    bool IsPlainTraced() const;
    void VisitCountedRecords(void (*visit)(CUnit* held, void* arg), void* arg) const;

    // State bytes and switches. The switches are single bits, so that a container stays within its
    // allocator size class; a value stored in one reads back as 0 or 1. The switches a record's state
    // word holds sit at the bits of their flags in the two bytes after stateBytes (the loader stores
    // them with one masked write): keep their order.
    uint8_t stateBytes[3] = {0, 0, 0};
    bool classByte : 1 = false;
    // Written through SetVisible, which counts the change.
    bool visible : 1 = true;
    bool enabled : 1 = true;
    bool startShowFlag : 1 = false;
    bool delayFlag : 1 = true;
    bool selectableFlag : 1 = false;
    bool copyFlag : 1 = false;
    bool classInstance : 1 = false;   // an instance of a class declared by a script
    bool loadFileFlag : 1 = false;
    bool stateByte4 : 1 = false;
    bool declaredClass : 1 = false;   // the prototype of a class declared by a script
    bool startPlayFlag : 1 = true;
    bool keepPlaceFlag : 1 = false;
    bool spriteListExclusion : 1 = false;
    bool renameFlag : 1 = false;
    bool modified : 1 = false;
    bool runMode : 1 = false;
    bool active : 1 = false;
    bool packed : 1 = false;
    bool hideLock : 1 = false;
    bool snapshotFlag : 1 = false;
    bool loadFailed : 1 = false;      // a load of the object's content failed; set until it is reset
    bool playingFlag : 1 = false;
    bool namedFlag : 1 = false;       // named by something other than "Untitled"
    int32_t identityWords[1] = {0};  // the data version saved with the object

    // Unique for the life of the program (never reused), so a cache can tell two objects apart even
    // when the second takes the first one's memory.
    const uint64_t serial;

    CString name;

    // The prototype this object was cloned from by a prototype-linking clone, and the first object of
    // its chain of copies; null when none.
    CObject* prototype = nullptr;
    CObject* constructorObject = nullptr;

    // The fields few objects use (file names, windows, the interface object, local classes, the base
    // classes of a script-declared class, the named flags) live in a side record made on first write.
    // Side() reads them (the shared empty record when there is none); EditSide() makes the record.
    const CObjectSide& Side() const { return side_ ? *side_ : EmptySide(); }
    CObjectSide& EditSide();
    bool HasSide() const { return side_ != nullptr; }
    // Clears the cached pointer without making a side record.
    void ClearCachedPointer();
    // The window the object shows itself in and the object whose window shows it; storing null in an
    // object without a side record makes none.
    void SetOwnWindow(void* window);
    void SetViewObject(CObject* view);

    // ---- Copies, navigation, undo, local classes and the explorer ----
    // (clone.cpp, navigation.cpp, undo.cpp, local_classes.cpp, explorer.cpp)
    CUnit* Clone(uint32_t flags) override;
    CUnit* Duplicate(uint32_t flags) override { return Clone(flags); }
    void CopyPropertiesTo(CObject* copy, uint32_t flags);
    // What every copy takes (CopyPropertiesTo ends with it, and with kCloneFresh alone does nothing
    // else): it counts this object's constructor object (this object when it has none) as its own and
    // is not modified.
    void LinkCopyToConstructor(CObject* copy) {
        copy->constructorObject = constructorObject != nullptr ? constructorObject : this;
        copy->modified = 0;
    }
    void CopyIdentityTo(CObject* copy) const;

    int32_t GetDepth();
    CObject* GetRoot();
    bool HasAncestor(CObject* target);
    CObject* GetFirstReferrer() { return ReferrerCount() > 0 ? ReferrerAt(0) : nullptr; }
    CArray* GetContainer();
    CObject* GetParentOfType(int32_t id);
    CObject* GetParentOfClass(const char* text);
    CObject* GetSelfOrParentOfClass(const char* text);
    CObject* GetParentBitmap();
    CObject* GetSurfaceObject();
    CObject* GetParentSurfaceObject();
    CObject* GetMoveableObject();
    CObject* GetParentMoveable();
    CObject* GetSpriteObject();
    CObject* GetParentSprite();
    CObject* GetMovie();
    CObject* GetParentMovie();
    CObject* GetProject(CScriptContext* ctx);
    CObject* GetExportMovie();
    CObject* GetParentWithWindow();
    bool IsParentOfTypeName(const char* typeName, bool climb);
    // Whether holding the unit would make this object hold itself or one of its ancestors; reports
    // "Parent '%s' cannot be added to child '%s'" when it would.
    bool RefusesHolding(CUnit* unit);
    // The interface object with its flag word (2 ask it first on save, 4 floating properties window,
    // 8 pass file names on); also visible to page scripts as the property "object".
    void SetInterfaceObject(CObject* object, uint32_t flags);
    virtual void SetModified(CObject* source);
    virtual void Rebuild(bool flag);
    virtual void* GetWindow();
    // Whether the object owns a drawing surface; whether it is exported to a file of its own; its
    // type test by name. Drawable, exported and typed classes answer these.
    virtual bool HasSurface() const { return false; }
    virtual bool IsExportExternal() { return false; }
    virtual bool IsType(const char* typeName) { return IsType(typeName, nullptr); }

    virtual void SaveUndo(uint32_t flags);
    virtual bool Undo();
    virtual bool Redo();
    virtual void ForgetUndo();
    virtual void ForgetRedo();
    void ClearHistory();
    void CopyToSnapshot(CObject* snapshot, uint32_t flags, std::vector<const char*>& names,
                        std::vector<uint32_t>& originalFlags);
    void AfterUndoRedo();

    CObject* GetClassHolder(CScriptContext* ctx);
    CUnit* FindLocalClass(const char* text, CScriptContext* ctx);
    void AddLocalClass(const char* text, CUnit* prototypeUnit, CUnit* companion, CScriptContext* ctx);
    void ClearLocalClasses();

    virtual void WriteExplorerChildren(CString& page, const char* path, const char* parentPath,
                                       const char* indexText, const char* indent);
    // ---- end ----

    // ---- Saving and loading (save_load.cpp) ----
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
    virtual bool HasLoadFile() const { return loadFileFlag != 0; }
    // Prepares the loaded data after a load without a load file; false fails the load.
    virtual bool CheckLoaded(bool afterLoad) { (void)afterLoad; return true; }
    virtual void SetLoadedVersion(uint32_t version) { (void)version; }
    virtual bool ShouldSave(CObjectFile& file) { (void)file; return true; }
    // Converts the class's own data of older versions after the record was read.
    virtual void UpgradeLoaded(CObjectFile& file) { (void)file; }
    // An object made by CloneForLoad may leave out default values that records of the current
    // version nearly always replace; it makes those its record did not set here, right after the
    // record was read and before UpgradeLoaded.
    virtual void CompleteLoadedDefaults() {}
    virtual void FinishLoad(CObjectFile& file) { (void)file; }
    // The element's eight per-component absolute flags as one integer; 0 for other classes.
    virtual int32_t PackAbsoluteFlags() const { return 0; }
    virtual void UnpackAbsoluteFlags(int32_t flags) { (void)flags; }
    bool LoadRoot(CObjectFile& file);
    // Check buttons read from a file that held the old check-box class.
    virtual void MarkConvertedFromOldFile() {}

    // ---- Document files, backups and packing (document_file.cpp) ----
    virtual bool LoadFile(const char* fileName);
    virtual bool SaveFile();
    virtual bool Pack();
    virtual bool Unpack();
    bool SaveBackup();

    // ---- Passes over property objects and items (passes.cpp) ----
    virtual void AfterLoad();
    virtual void ClearBrushEffects();
    virtual void ClearShadows();
    virtual void RegisterClones();
    virtual void SaveStartState(bool flag);
    virtual void RestoreStartState(bool flag);
    virtual bool KeepsStartState() const { return false; }
    virtual void FreeContent();
    virtual void ReleaseContent() {}
    virtual void ClearCachedPointers();
    virtual void OnTimer();
    virtual void CountPaletteColours(void* counts);
    virtual bool EnsureLoaded(bool flag);
    virtual bool Draw(CDrawArgs* args, uint32_t flags);
    virtual bool HitTest(double x, double y);
    virtual bool GetWindowBounds(double bounds[4]) { (void)bounds; return false; }
    virtual void Interpolate(CObject* from, CObject* to, double ratio, uint32_t flags);
    // Sets the object along a list of state objects: each property (and, in containers, each item by
    // tag) follows the quadratic B-spline through its values in the states, at parameter t of the
    // integer knot vector knots.
    virtual void InterpolateCurve(CCollectionUnit* states, const int32_t* knots, double t, uint32_t flags);
    // Masks, shadows and cached drawing of display elements (answered by the element classes).
    virtual bool IsMaskElement() const { return false; }
    virtual void CollectMaskedElementsFrom(CArray* container, int32_t index) { (void)container; (void)index; }
    virtual int32_t MaskedElementCount() const { return 0; }
    virtual bool HasCachedDrawing() const { return false; }
    virtual bool DrawCached(CDrawArgs* args, uint32_t flags) { return Draw(args, flags); }
    // Elements made by the clone script method at run time; elements that keep a link to the element
    // they were cloned from (that element, or null).
    virtual bool IsRuntimeClone() const { return false; }
    virtual bool IsCloneOfElement() const { return ClonedFrom() != nullptr; }
    virtual CObject* ClonedFrom() const { return nullptr; }

    // ---- Child passes and the update pass (child_passes.cpp) ----
    virtual void BeginRun();
    virtual bool PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx);
    virtual void RestartRun();
    virtual void StopRun(bool stopSelf);
    virtual void Stop() { playingFlag = 0; }
    virtual void DisableSprites();
    virtual void SetEnableSprite(bool on) { (void)on; }
    virtual void Update(uint32_t flags);
    // The element's variable name (empty when none): the property its parent sprite gets for it
    // during a run.
    virtual const char* GetVariableName() { return ""; }

    // ---- Type tests and object lists (type_tests.cpp) ----
    bool IsType(const char* typeName, CScriptContext* ctx);
    // Whether typed collection may descend into the object (frame documents answer false).
    virtual bool CanClimb() const { return !IsAnimateFrames(); }
    virtual void CollectSprites(CArray* list, bool addSelf);
    virtual void CollectPhysics(CArray* list);
    virtual void CollectScripts(CArray* list);
    virtual void CollectProjects(CArray* list);
    virtual void CollectSounds(CArray* list);
    virtual void CollectBitmaps(CArray* list);
    virtual void CollectSlideShows(CArray* list);
    virtual void CollectEditBoxes(CArray* list);
    virtual int32_t CollectObjectsOfType(CArray* list, const char* typeName, bool climb, bool branches);
    CObject* FindUniqueElement(const char* elementName, const char* kindWord, const char* typeName,
                               CScriptContext* ctx);

    // ---- Names, files and windows (object_names.cpp) ----
    virtual void SetDefaultName();
    virtual void SetFileName(const char* text, uint32_t flags);
    virtual const char* GetFileName();
    void SetLoadFileName(const char* text, uint32_t flags);
    const char* GetLoadFileName();
    virtual bool LoadFileNameEquals(const char* text) const;
    void SetExportFileName(const char* text, uint32_t flags);
    virtual const char* GetExportFileName();
    virtual const char* GetWorkDirectory();
    virtual const char* GetDocumentFolder();
    void SetCurrentFolderFromFile();
    virtual const char* GetPropertiesPage();
    virtual const char* GetRunPropertiesPage();
    virtual bool SaveAs();
    virtual bool Export();
    virtual bool ExportAs();
    virtual bool QuerySave();
    virtual bool Close();
    virtual void ReleaseSelf();
    virtual bool Open();
    virtual bool OpenNearest();
    virtual bool OpenPropertiesWindow(const char* page, CMethodCall* call);
    virtual void CloseWindow();
    virtual void RemovePaths();
    virtual void Reload() {}
    virtual void CopyContentFiles(const char* folder, uint32_t flags);

    // ---- Object paths and file types (object_paths.cpp) ----
    void GetPath(CString& out, int32_t form, CObject* relativeTo, bool topLevel);
    CObject* FindByPath(const char* path);
    CObject* FindByRelativePath(const char* rest);
    virtual const char* GetFileType();

    // ---- Editor commands, questions the script methods ask, input routing ----
    // (editor_commands.cpp, object_methods.cpp, input_routing.cpp)
    // The editor's commands on the selected items of a container; nothing in a plain object.
    virtual bool CopySelection();
    virtual bool Paste();
    virtual bool RenameSelection();
    virtual bool OpenSelection();
    virtual bool DuplicateSelection();
    virtual bool DeleteSelection();
    virtual bool SelectAll();
    // Deselects everything (with a redraw).
    virtual void ClearEditorSelection();
    // Whether the object keeps a frame delay of its own that a frame list's delay change sets.
    virtual bool HasOwnFrameDelay() const { return false; }

    // Questions and operations of the script methods; the classes concerned answer them.
    virtual bool HasDuration() const { return false; }
    virtual bool HasOwnWindow() const { return false; }
    virtual bool CanExport() const { return false; }
    virtual bool CanPack() const { return false; }
    // Starts the object: it becomes active and its timeline plays on from where a stop left it.
    virtual void Play() {
        Activate();
        playingFlag = 1;
    }
    virtual bool Create() { return true; }
    virtual void ChangeLoadFileName() {}
    // Whether a script object holds source text or compiled statements (saving leaves out the others).
    virtual bool HoldsScriptCode() { return false; }

    // Input. Each base form offers the event to the object's children (the object values of its
    // saved properties), the one saved last first. origin: the window or unit the event came through;
    // buttonState: 2 down, 1 up; moveState: the key-and-button word (0x80: forwarded by another
    // window); nested: 0 from the window, 1 from a parent.
    virtual bool OnMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested);
    virtual bool OnEditMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested);
    virtual bool RouteButtonEventWithSource(CObject* source, int32_t x, int32_t y, int32_t buttonState,
                                            int32_t nested);
    virtual bool OnEditClick(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested);
    virtual bool OnRightButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested);
    virtual bool OnEditRightButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested);
    virtual bool OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested);
    virtual bool OnEditDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested);
    virtual bool OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t nested);
    // Whether a run-mode move that concerns none of the object's children does nothing at the object
    // itself but pass it on (false for a class with a move handler of its own that acts on its own).
    virtual bool PassesMovesQuietly() const { return true; }
    virtual bool OnEditMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t nested);
    virtual bool RouteMoveEventWithSource(CObject* source, int32_t x, int32_t y, uint32_t moveState,
                                          int32_t nested);
    virtual bool OnEditDrag(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t nested);
    virtual void OnMouseOver();
    virtual void OnMouseOut();
    virtual bool OnKeyDown(uint32_t keyCode, uint32_t messageWord);
    virtual bool OnChar(uint32_t charCode, bool extended);
    virtual bool OnKeyUp(uint32_t keyCode, uint32_t messageWord);
    virtual bool HandleSourceButton(int32_t x, int32_t y, int32_t buttonState);
    virtual bool HandleSourceMove(int32_t x, int32_t y, uint32_t moveState);
    // ---- end ----

private:
    int32_t AppendProperty(const char* propertyName, CUnit* unit, uint32_t flags, int32_t typeCode);
    // Moves the records to a block of the given bytes (the table grows).
    void GrowTable(int32_t bytes);
    int32_t DeclareValue(const char* propertyName, CUnit* fresh, uint32_t flags, int32_t typeCode);
    int32_t AppendNewUnit(const char* propertyName, CUnit* unit, uint32_t flags);
    // The part of SetPropertyUnit after the name was looked for (index -1: not found).
    int32_t SetFoundPropertyUnit(int32_t index, const char* propertyName, CUnit* unit, uint32_t flags,
                                 CScriptContext* ctx);
    // FindProperty through the index by name, for a table of kIndexedFrom records or more.
    int32_t FindIndexed(const char* propertyName) const;
    CUnit* GetPseudoProperty(const char* propertyName, bool& found);
    bool SetPseudoProperty(const char* propertyName, CUnit* value);
    const char* InternName(const char* propertyName);

    const CObjectDescriptor* descriptor_;  // type chain and class names (the constructors set it)
    CPointerList containers;  // the containers holding this object as an item with the parent flag
    CPointerList referrers;   // the objects whose back-linked properties hold this object
    static const CObjectSide& EmptySide();
    std::unique_ptr<CObjectSide> side_;
    CPropertyRecord* properties = nullptr;
    CIndexList savedIndices;
    // The 32-bit fields come last: a derived class's first fields fill the rest of the last 8 bytes.
    int32_t propertyCount = 0;
    int32_t propertyCapacity = 0;   // bytes of the pooled block
    // Name lookup starts at the last match (a hint: an index past 65,535 starts it elsewhere).
    mutable uint16_t findHint = 0;

protected:
    // Lets the object keep its first property records in a buffer of its own block (a class whose
    // objects nearly always hold the same few properties, which its block has room for): called by a
    // constructor before any property is stored. The buffer needs no initial contents.
    void UseInlineTable(CPropertyRecord* records, int32_t n);
    // Makes the first n records of that buffer, which the constructor filled itself as
    // DeclarePreparedRows stores them (the references of their units taken), the object's records.
    void TakeInlineRecords(int32_t n) { propertyCount = n; }

    // Bit i set where the object keeps the value of record i (i < 15) outside the record's unit, which
    // nobody else has been handed: every read of that record's unit goes through ReleaseKeptValue.
    // Bit 15 stands for the records from 15 on: the object is asked about each of them that is read.
    uint16_t keptRows_ = 0;
    static constexpr int32_t KeptBit(int32_t i) { return static_cast<uint32_t>(i) < 15u ? i : 15; }

    // Puts unit into record i in place of the unit there, each counted as a counting record counts
    // it, and tells nobody: for a class that has checked the record's rules itself and keeps what it
    // knows of its records up to date on its own.
    void ExchangeCountedUnit(int32_t i, CUnit* unit) {
        CountObjectChange(this);
        CUnit* old = properties[i].value;
        properties[i].value = unit;
        AddReference(unit);
        ReleaseReference(old);
    }

    // ReplaceDefaultQuietly for an object into record i while it holds the null unit, told to
    // nobody: for a class that keeps what it knows of its records up to date on its own. False, with
    // nothing done, where ReplaceDefaultQuietly has more to ask (the record kept elsewhere or under a
    // rule the object could break, an owner with holders to look through for a loop).
    bool TakeObjectForNull(int32_t i, CUnit* unit);
    // The new record SetLastingPropertyOutside makes in its common case, told to nobody (as above):
    // its index, or -1, with nothing done, where SetLastingPropertyOutside has more to ask.
    int32_t AppendLastingRecord(const char* lastingName, CUnit* unit, uint32_t flags, int32_t from, int32_t to);

private:
    void ReleaseKeptRow(int32_t i) const;
    // Stores the default of record i made by MakeDefaultOnRead, as the record would have held it from
    // the start, and returns it.
    CUnit* StoreDefaultOnRead(int32_t i) const;
    // Marks that only ever get set, kept in the two parent lists (which have a bit to spare), so that
    // HasAncestor can tell cheaply that an object is nobody's ancestor: HeldSomething once the object
    // appeared in another object's referrers or containers, HeldAHolder once an object it held was or
    // became such a holder itself.
    bool HeldSomething() const { return referrers.Marked(); }
    bool HeldAHolder() const { return containers.Marked(); }
    // Keeps those marks: holder now holds this object.
    void NoteHeldBy(CObject* holder) {
        if (!holder->HeldSomething()) holder->MarkHolder();
        if (HeldSomething()) holder->containers.Mark();
    }
    void MarkHolder();
};

extern const CUnitClass kObjectClass;

// Memory for objects from the pooled allocator (not zeroed); FreeObject also takes the object off the
// deferred-release list.
void* AllocateObject(size_t size);
void FreeObject(void* memory);
