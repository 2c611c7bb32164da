// Program-wide pools of small list records that working code takes and gives back instead of
// allocating them anew. The records come from the system heap once and are reused for the whole run;
// a released record keeps no data block. User-interface thread only: the pools take no lock.
#pragma once

#include <cstdint>

struct CStructArray;
struct CVector;
class CStringList;

CStructArray* AcquireElementArray(int32_t elementSize);
void ReleaseElementArray(CStructArray* array);

CVector* AcquireScratchArray1();
CVector* AcquireScratchArray2();
CVector* AcquireScratchArray3();
CVector* AcquireScratchArray4();
void ReleaseScratchArray1(CVector* array);
void ReleaseScratchArray2(CVector* array);
void ReleaseScratchArray3(CVector* array);
void ReleaseScratchArray4(CVector* array);

CStringList* AcquireStringList();
void ReleaseStringList(CStringList* list);

// The list's items are scratch arrays of pool 1 (or string lists); each goes back to its pool, then
// the list's own block is freed. The list record itself is not pooled.
void ReleaseScratchArrayList(CVector& list);
void ReleaseStringLists(CVector& list);
