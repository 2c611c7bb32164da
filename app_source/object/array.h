// CArray: the container object (script class "Array", type id 221). An ordered list of units, each with
// a unique integer tag and a flag word, a current index (the current frame of a frame list) and the
// selected frames. Base of every class that holds children.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "object/array_items.h"
#include "object/object.h"
#include "object/type_ids.h"

// Item flag words.
constexpr uint32_t kItemModified = 1;    // adding marks the container modified and clears the item's mark
constexpr uint32_t kItemParent = 2;      // the container is recorded as the item's parent
constexpr uint32_t kItemUncounted = 8;   // no reference is held on the item

// Counts changes of the items of arrays marked kUnitBitItemsWatched: what was kept about their items
// is current while it stays.
extern uint64_t g_watchedItemsChanges;

class CArray : public CObject {
public:
    // reserve: the property records to make room for at once when declaring (a class that declares
    // more of its own names its total, so the table is allocated once).
    explicit CArray(bool declare, int32_t reserve = 3);
    // An array of a derived class that hands its whole descriptor down (see CObject). With
    // inlineRecords, the first `reserve` records live in that buffer of the derived class's block
    // (CObject::UseInlineTable).
    CArray(bool declare, int32_t reserve, const CObjectDescriptor* chain, CPropertyRecord* inlineRecords = nullptr);
    // The descriptor of a plain array: the object's chain with type 221 and the class name "Array".
    static const CObjectDescriptor* ArrayChain();
    ~CArray() override;
    void PreDestroy() override;

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    CUnit* Duplicate(uint32_t flags) override { return Clone(flags); }
    bool IsPlainData() const override { return GetTypeId() == kTypeArray; }
    // A plain script array lists its counted items after its properties.
    bool VisitHeldUnits(void (*visit)(CUnit* held, void* arg), void* arg) override;
    void ReleaseHeldUnits() override;

    int32_t nextTag = 0;        // lowest candidate for the next automatically assigned tag
    int32_t currentIndex = -1;  // current item (current frame); -1 when none

    int32_t Count() const { return items_.Count(); }
    CUnit* ItemAt(int32_t i) const { return items_.Unit(i); }
    int32_t TagAt(int32_t i) const { return items_.Tag(i); }
    uint32_t ArrayFlag(int32_t i) const { return items_.Flags(i); }
    // Room for n items in all, made at once (a caller that knows how many items will come).
    void ReserveItems(int32_t n) { items_.Reserve(n); }
    // The selected frames, ascending item indices.
    int32_t SelectedFrameCount() const;
    int32_t SelectedFrameAt(int32_t i) const;

    // Container operations.
    virtual int32_t AddUnit(CUnit* unit, int32_t tag, uint32_t flags);
    virtual void InsertUnit(int32_t index, CUnit* unit, int32_t tag);
    virtual void ClearArray(uint32_t flags);
    virtual bool AppendUndefined(int32_t n);
    virtual bool CheckIndex(int32_t index, CScriptContext* ctx);

    // The removed unit when keep is set (alive until the end of the statement), else null.
    CUnit* RemovePos(int32_t index, bool keep, CScriptContext* ctx);
    void RemoveUnit(CUnit* unit, CScriptContext* ctx);
    int32_t AddIfAbsent(CUnit* unit);
    void MoveItem(int32_t from, int32_t to);
    void SwapAt(int32_t a, int32_t b);
    int32_t TagOf(CUnit* unit) const;
    CUnit* ItemByTag(int32_t tag) const;
    CUnit* NextItemAfter(CUnit* unit) const;
    CUnit* Last() const { return Count() > 0 ? ItemAt(Count() - 1) : nullptr; }
    const char* ItemText(int32_t i) const;
    int32_t IndexOfText(const char* text) const;
    CUnit* FindByName(const char* name) const;
    CUnit* FindByClassName(const char* name) const;
    CUnit* FindByType(int32_t typeId) const;
    void AddAllArguments(CMethodCall& call);
    // For each item with a name: the name in double quotes onto names, its index onto indices, each
    // list separated by commas.
    void ListItemNames(CString& names, CString& indices) const;
    void SortStrings();
    void Sort(bool numeric, bool ignoreCase);
    void SortByProperty(const char* name, bool numeric, bool ignoreCase);
    void Reverse();
    // Moves every item with its tag and flag word to the end of the other array.
    void MoveAllTo(CArray* other);
    void CopyItemsTo(CArray* copy, uint32_t flags);
    int32_t IndexOf(CUnit* unit) const;
    // Changes whenever an item is added, removed, replaced or moved, and never repeats a value another
    // array had: a view built from the items stays current while the version it was built at holds.
    uint64_t ItemsVersion() const { return itemsVersion_; }

    // Whether adding the unit would make this container hold itself or one of its ancestors; reports
    // "Parent '%s' cannot be added to child '%s'" when it would.
    bool RefusesAsItem(CUnit* unit);

    // Script-visible members.
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;

    // Input offered to the items, topmost first (or to the current frame item alone with "frames_on").
    bool OnKeyDown(uint32_t keyCode, uint32_t messageWord) override;
    bool OnKeyUp(uint32_t keyCode, uint32_t messageWord) override;
    bool OnChar(uint32_t charCode, bool extended) override;
    bool OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) override;
    bool OnRightButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) override;
    void OnMouseOver() override;
    void OnMouseOut() override;
    bool OnEditMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) override;
    bool OnEditRightButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) override;
    bool OnEditMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t nested) override;
    bool RouteButtonEventWithSource(CObject* source, int32_t x, int32_t y, int32_t buttonState, int32_t nested) override;
    bool RouteMoveEventWithSource(CObject* source, int32_t x, int32_t y, uint32_t moveState, int32_t nested) override;
    bool OnEditDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) override;
    bool OnEditClick(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) override;
    bool OnMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) override;
    bool OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t nested) override;
    // The run-mode routing of a point: the outer point as the container received it and the local
    // point; a child with an absolute x or y component takes the outer value of that axis.
    bool RouteMouseMove(void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y, uint32_t moveState);
    bool RouteMouseButton(void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y, int32_t buttonState);
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    CUnit* GetItem(int32_t index, CScriptContext* ctx) override;
    void SetItem(int32_t index, CUnit* value, CScriptContext* ctx) override;
    CUnit* EnumHasNext(int32_t position, CScriptContext* ctx) override;
    CUnit* EnumValue(int32_t position, CScriptContext* ctx) override;
    CUnit* EnumPropertyName(int32_t position, CScriptContext* ctx) override;
    const char* AsText(CScriptContext* ctx) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx);

    // Undo snapshots of containers.
    void SaveUndo(uint32_t flags) override;
    bool Undo() override;
    bool Redo() override;
    void CopyItemsToSnapshot(CArray* snapshot, uint32_t flags);
    void RestoreItemsFromSnapshot(CArray* array);

    void WriteExplorerChildren(CString& page, const char* path, const char* parentPath, const char* indexText,
                               const char* indent) override;

    // The redraw-self operation of each visible item, then of the children (unless the array has a
    // canvas of its own).
    virtual void RedrawItems();

    // Show and hide of the items (the current frame only while frames are on), then of the children.
    void ShowChildren(uint32_t flags) override;
    void HideChildren(uint32_t flags) override;

    // Saving and loading, the passes over the items and the collecting walks.
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
    void FinishLoad(CObjectFile& file) override;

    void AfterLoad() override;
    void ClearBrushEffects() override;
    void ClearShadows() override;
    void RegisterClones() override;
    void SaveStartState(bool flag) override;
    void RestoreStartState(bool flag) override;
    void FreeContent() override;
    void ClearCachedPointers() override;
    void OnTimer() override;
    void CountPaletteColours(void* counts) override;
    bool EnsureLoaded(bool flag) override;
    bool Draw(CDrawArgs* args, uint32_t flags) override;
    void Interpolate(CObject* from, CObject* to, double ratio, uint32_t flags) override;
    void InterpolateCurve(CCollectionUnit* states, const int32_t* knots, double t, uint32_t flags) override;

    void BeginRun() override;
    bool PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) override;
    void RestartRun() override;
    void EndRun() override;
    void StopRun(bool stopSelf) override;
    void DisableSprites() override;
    void Update(uint32_t flags) override;

    void CollectSprites(CArray* list, bool addSelf) override;
    void CollectPhysics(CArray* list) override;
    void CollectScripts(CArray* list) override;
    void CollectProjects(CArray* list) override;
    void CollectSounds(CArray* list) override;
    void CollectBitmaps(CArray* list) override;
    void CollectSlideShows(CArray* list) override;
    void CollectEditBoxes(CArray* list) override;
    int32_t CollectObjectsOfType(CArray* list, const char* typeName, bool climb, bool branches) override;

    void RemovePaths() override;
    void CopyContentFiles(const char* folder, uint32_t flags) override;

    // The current frame of a frame list (frames_on set), or null.
    CUnit* CurrentFrameItem() const;
    bool FramesOn() const;

    // ---- Frame lists and editor commands (frame_list.cpp, editor_commands.cpp) ----
    virtual CUnit* GetCurrentItem();
    virtual CUnit* GetLastItem();
    // Advances the current index: 0 moved on, 2 wrapped to the first item, 1 stayed at the last.
    virtual int32_t NextIndex(bool wrap);
    virtual void PrevIndex(bool wrap);
    virtual void RefreshCurrentItem();
    virtual void DeleteFrames();
    virtual int32_t CopyFrames();
    virtual void PasteInsertFrames();
    virtual void PasteAddFrames();
    virtual void SelectFrameRange(int32_t end);
    virtual void ToggleFrameSelection(int32_t index);
    virtual void GoToFrame(int32_t index);
    virtual void SelectFrame(int32_t index);
    virtual void SelectCurrentFrame();
    virtual void DeselectFrames();
    virtual void SetFrameCount(int32_t n);
    virtual int32_t SetFrameDelay(double n);
    virtual int32_t GetFrameDelay();
    virtual double ScaledFrameDelay(double x);
    int32_t ClampCurrentIndex();
    void SetCurrentIndex(int32_t index) { currentIndex = index; }
    bool IsFrameSelected(int32_t index);
    int32_t FindFrameIndex(const char* text, CScriptContext* ctx);
    CUnit* GetFrame(int32_t index);
    void AddNewFrame(CUnit* frame);
    CUnit* InsertNewFrame(bool copy);
    CUnit* AppendNewFrame(bool copy);
    void EnableFrames();
    void DisableFrames();
    void SetSelectedTag(CUnit* unit);
    CUnit* GetSelectedItem();

    bool CopySelection() override;
    bool Paste() override;
    bool RenameSelection() override;
    bool OpenSelection() override;
    bool DuplicateSelection() override;
    bool DeleteSelection() override;
    bool SelectAll() override;
    // ---- end ----

private:
    // The selected frames live in the object's side record, made on first use.
    CVector& SelectedFrames();
    // Sorts the items (by the named property of each when property is set), equal keys in their order.
    void SortItems(const char* property, bool numeric, bool ignoreCase);
    int32_t AssignTag();
    void Unlink(int32_t i);
    // Every tag written to tags goes through NoteTag, which keeps tagCeiling_ above all of them: a
    // candidate at or above it is free without a search, so appending stays O(1).
    void NoteTag(int32_t tag) {
        if (tag >= 0 && static_cast<uint32_t>(tag) >= tagCeiling_) tagCeiling_ = static_cast<uint32_t>(tag) + 1;
    }
    uint32_t tagCeiling_ = 0;  // at most 2^31: one above the highest tag

    void NoteItemsChanged() {
        ++itemsVersion_;
        if (unitBits & kUnitBitItemsWatched) ++g_watchedItemsChanges;
        // An element's items are part of what it draws: what is kept of its bounds, and whether it
        // had items when they were taken, is taken again.
        if (unitBits & kUnitBitElement) CountObjectChange(this);
    }
    uint64_t itemsVersion_;
    CArrayItems items_;
};

// Every element holds several arrays: one more field would move each into the next allocator class.
static_assert(sizeof(CArray) <= 192);

extern const CUnitClass kArrayClass;

// Indices of the properties every declaring array has.
extern int32_t g_arrayFramesOn;
extern int32_t g_arrayFrameDelay;
extern int32_t g_arraySelectedTag;
