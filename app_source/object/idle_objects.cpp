#include "object/idle_objects.h"

#include <algorithm>
#include <vector>

#include "object/unit.h"

namespace {

std::vector<CUnit*>& IdleList() {
    static std::vector<CUnit*>* list = new std::vector<CUnit*>;  // lives for the whole run
    return *list;
}

}  // namespace

void AddIdleObject(CUnit* object) {
    if (object == nullptr || IsIdleObject(object)) return;
    IdleList().push_back(object);
}

void RemoveIdleObject(CUnit* object) {
    std::vector<CUnit*>& list = IdleList();
    if (list.empty()) return;
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

bool IsIdleObject(const CUnit* object) {
    const std::vector<CUnit*>& list = IdleList();
    return std::find(list.begin(), list.end(), object) != list.end();
}

int32_t IdleObjectCount() { return static_cast<int32_t>(IdleList().size()); }

void TickIdleObjects() {
    std::vector<CUnit*>& list = IdleList();
    if (list.empty()) return;
    // The outermost step keeps its copy from step to step; a step run from inside a tick (a long
    // operation keeping the program going) takes one of its own.
    static std::vector<CUnit*> outer;
    static int32_t depth = 0;
    std::vector<CUnit*> inner;
    std::vector<CUnit*>& step = depth == 0 ? outer : inner;
    step.assign(list.begin(), list.end());
    ++depth;
    for (size_t i = 0; i < step.size(); ++i)
        if (IsIdleObject(step[i])) step[i]->IdleTick();
    --depth;
}
