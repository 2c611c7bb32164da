// Script-method dispatch by name and property access by index, against a plain virtual call and a
// std::unordered_map lookup by name. The method table holds 70 names (as many as the Array class
// registers) under one class; the call goes to a name in the middle of the table.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/pool_alloc.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "values/value_units.h"

namespace {

// Compares the cost of reaching a method or a property by several routes, with the work behind
// each route kept close to nothing. Setup makes one object that the object benchmarks share; its
// class descriptor carries RegisterBench, which binds every name from MethodNames to this one
// handler. The call benchmarks make two calls per pass and count two items, so their per-item
// figures are per call. The property benchmarks count one item per pass.
CUnit* Answer(CUnit* self, CMethodCall&) { return self; }

// Built once and not changed afterwards, so the c_str() pointers handed to RegisterMethod stay
// valid while the benchmarks run.
std::vector<std::string>& MethodNames() {
    static std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 70; ++i)
            v.push_back("method" + std::to_string(i));
        return v;
    }();
    return names;
}

void RegisterBench(CUnit* prototype) {
    for (const std::string& name : MethodNames())
        RegisterMethod(prototype, name.c_str(), &Answer, 0, "", -1);
}

// The number 9100 and the name match what the CBenchObject constructor adds to each object.
const CUnitClass kBenchClass = {9100, "BenchObject", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                kCapObject | kCapDataValue, kDefaultDisplayColor, nullptr, &RegisterBench};

class CBenchObject : public CObject {
public:
    CBenchObject() : CObject(0) {
        AddType(9100);
        AddClassName("BenchObject");
    }
    const CUnitClass& Class() const override { return kBenchClass; }
};

// The same call shape as a plain C++ virtual function.
struct Plain {
    virtual ~Plain() = default;
    virtual Plain* Answer() { return this; }
};
struct PlainDerived : Plain {
    // Kept out of line so that the measured cost includes a real call.
    __attribute__((noinline)) Plain* Answer() override { return this; }
};

// The pool and the shared units are set up before the object is created, and its methods are
// registered before any benchmark can dispatch to it. The reference taken here is not given back,
// so the object lasts for the whole process.
CBenchObject* Setup() {
    static CBenchObject* object = [] {
        PoolInit();
        CreateSharedUnits();
        auto* o = new CBenchObject;
        AddReference(o);
        o->RegisterMethods();
        // Declares p0 to p11. Each name is a heap string left allocated, so the pointer passed in
        // stays valid as long as the object.
        for (int i = 0; i < 12; ++i)
            o->DeclareNumber((new std::string("p" + std::to_string(i)))->c_str(), i, 1);
        return o;
    }();
    return object;
}

const char* kCalled = "method35";

void BM_DispatchByName(benchmark::State& state) {
    CBenchObject* object = Setup();
    CMethodCall call(nullptr);
    // Another name first, so the lookup does not start at its own last hit.
    const char* other = "method3";
    for (auto _ : state) {
        benchmark::DoNotOptimize(DispatchMethod(object, kCalled, call));
        benchmark::DoNotOptimize(DispatchMethod(object, other, call));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_DispatchByName);

void BM_VirtualCall(benchmark::State& state) {
    Plain* plain = new PlainDerived;
    benchmark::DoNotOptimize(plain);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain);  // reloaded: the call cannot be resolved at compile time
        benchmark::DoNotOptimize(plain->Answer());
        benchmark::DoNotOptimize(plain);
        benchmark::DoNotOptimize(plain->Answer());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    delete plain;
}
BENCHMARK(BM_VirtualCall);

void BM_UnorderedMapCall(benchmark::State& state) {
    CBenchObject* object = Setup();
    std::unordered_map<std::string, MethodHandler> table;
    for (const std::string& name : MethodNames())
        table.emplace(name, &Answer);
    CMethodCall call(nullptr);
    // Both keys are built ahead of the loop, so a pass pays for hashing and comparing but not for
    // constructing a string.
    const std::string called = kCalled;
    const std::string other = "method3";
    for (auto _ : state) {
        // The result of find is used without a check against end(), so both names must be among
        // the 70 from MethodNames.
        benchmark::DoNotOptimize(table.find(called)->second(object, call));
        benchmark::DoNotOptimize(table.find(other)->second(object, call));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UnorderedMapCall);

void BM_PropertyReadByIndex(benchmark::State& state) {
    CBenchObject* object = Setup();
    // The name is resolved once, outside the loop; the passes measure access by index alone.
    int32_t index = object->FindProperty("p7");
    for (auto _ : state)
        benchmark::DoNotOptimize(object->PropertyValue(index)->AsNumber(nullptr));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropertyReadByIndex);

void BM_PropertyWriteByIndex(benchmark::State& state) {
    CBenchObject* object = Setup();
    int32_t index = object->FindProperty("p7");
    double v = 0;
    for (auto _ : state) {
        v += 1;
        // The timing includes making the number unit as well as storing it.
        object->SetPropertyIndex(index, NewNumberUnit(v), 0, nullptr);  // assigned in place, recycled
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropertyWriteByIndex);

void BM_UnorderedMapProperty(benchmark::State& state) {
    std::unordered_map<std::string, double> properties;
    for (int i = 0; i < 12; ++i)
        properties.emplace("p" + std::to_string(i), i);
    const std::string name = "p7";
    double v = 0;
    for (auto _ : state) {
        v += 1;
        // Each pass looks the name up twice, once to write and once to read back, yet counts as
        // one item, so the figure covers both lookups.
        properties.find(name)->second = v;
        benchmark::DoNotOptimize(properties.find(name)->second);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapProperty);

}  // namespace
