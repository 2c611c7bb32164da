// The idle object list: objects whose idle tick runs on every idle step of the main loop (a playing
// movie, a running timer). The list holds no references; an object leaves it when it stops or dies.
// Main thread only.
#pragma once

#include <cstdint>

#include "object/object_forward.h"

// Appends the object unless it is listed.
void AddIdleObject(CUnit* object);
// Removes every occurrence of the object.
void RemoveIdleObject(CUnit* object);
bool IsIdleObject(const CUnit* object);
int32_t IdleObjectCount();
// One idle step's ticks: each object listed when the step began that is still listed when its turn
// comes (an earlier tick may have removed or destroyed it) runs its idle tick, in list order.
void TickIdleObjects();
