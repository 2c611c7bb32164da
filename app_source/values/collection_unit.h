// CCollectionUnit (script class "CollectionUnit", type id 191): the script engine's ordered list of
// units: statement tokens, bound expressions, value stacks and argument lists. The list holds one
// reference on each item while the item is in it.
#pragma once

#include <cstdint>

#include "core/text_string.h"
#include "core/vector.h"
#include "object/unit.h"

class CCollectionUnit : public CUnit {
public:
    int32_t tag = 0;  // 107 on the loop-step statement of a lowered loop
    CString name;
    CVector items;    // unit pointers, in order

    CCollectionUnit() = default;
    ~CCollectionUnit() override { Clear(); }

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override { return Copy(flags); }
    void Reset() override { Clear(); }
    // The saved form of a token list (values/value_storage.cpp).
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;

    int32_t Count() const { return items.Count(); }
    CUnit* At(int32_t i) const { return static_cast<CUnit*>(items.GetPointer(i)); }
    CUnit* Last() const { return At(items.Count() - 1); }

    // Starts the list holding one item.
    void InitWithItem(CUnit* unit) { Push(unit); }
    void Push(CUnit* unit) {
        AddReference(unit);
        items.PushPointer(unit);
    }
    void InsertAt(int32_t index, CUnit* unit);
    void SetAt(int32_t index, CUnit* unit);
    // Removes the last item; the caller now holds the list's reference.
    CUnit* Pop() { return static_cast<CUnit*>(items.PopPointer()); }
    void PopAndRelease();
    // Removes an item, drops the list's reference without destroying it and puts it on the
    // deferred-release list, so it lives until the statement ends.
    CUnit* TakeLast();
    CUnit* TakeAt(int32_t index);
    void RemoveAt(int32_t index);
    void RemoveAll(CUnit* unit);
    // Moves count items one by one from position from to position to, without reference changes.
    void MoveItems(int32_t to, int32_t from, int32_t count);
    void AppendAll(const CCollectionUnit& list);
    void InsertAllAt(int32_t index, const CCollectionUnit& list);
    // Pushes every item of a container, in order.
    void AppendItemsOf(CArray* container);
    // Adds every item to the end of a container (flags 0).
    void AddAllTo(CArray* container) const;
    // Pushes onto the other list a copy of every item (the item's Clone with the options).
    void CopyItemsTo(CCollectionUnit& list, uint32_t options) const;
    // A new list from the pool holding copies of every item.
    CCollectionUnit* Copy(uint32_t options) const;
    // Tag 0, name empty, every item released, the array freed.
    void Clear();

    // False for an empty list; with -1 whether the first item is a statement token; else whether the
    // first item's type id equals the argument.
    bool FirstIsType(int32_t typeId) const;
    // The statement id of the first item when it is a statement token, else 0.
    int32_t FirstStatementId() const;
    // Whether the first item is a variable declaration (type id 70).
    bool FirstIsDeclaration() const { return FirstIsType(70); }
    // (What the script engine asks of a list's tokens and of an evaluation's result:
    // script/token_lists.h.)
};

CCollectionUnit* NewCollectionUnit();
