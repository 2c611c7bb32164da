// Value units and property writes against a plain C++ baseline: std::variant values in a std::vector.
// Each pair does the same work per iteration: make a value, hold it, assign it, let it go; or write
// one of eight properties.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "object/object.h"
#include "values/value_units.h"

namespace {

using Variant = std::variant<double, int32_t, bool, std::string>;

// Number: create, hold, assign, release (back to its pool).
void BM_NumberUnitCycle(benchmark::State& state) {
    double x = 0;
    for (auto _ : state) {
        CNumberUnit* unit = NewNumberUnit(x);
        AddReference(unit);
        unit->AssignNumber(x + 1, nullptr);
        benchmark::DoNotOptimize(unit->value);
        ReleaseReference(unit);
        x += 1;
    }
}
BENCHMARK(BM_NumberUnitCycle);

void BM_NumberVariantCycle(benchmark::State& state) {
    std::vector<Variant> values;
    values.reserve(16);
    double x = 0;
    for (auto _ : state) {
        values.emplace_back(x);
        values.back() = x + 1;
        benchmark::DoNotOptimize(std::get<double>(values.back()));
        values.pop_back();
        x += 1;
    }
}
BENCHMARK(BM_NumberVariantCycle);

// String: create with a text, hold, assign another text, release.
void BM_StringUnitCycle(benchmark::State& state) {
    for (auto _ : state) {
        CStringUnit* unit = NewStringUnit("abc def");
        AddReference(unit);
        unit->AssignText("ghi jkl", nullptr);
        benchmark::DoNotOptimize(unit->text.data);
        ReleaseReference(unit);
    }
}
BENCHMARK(BM_StringUnitCycle);

void BM_StringVariantCycle(benchmark::State& state) {
    std::vector<Variant> values;
    values.reserve(16);
    for (auto _ : state) {
        values.emplace_back(std::string("abc def"));
        values.back() = std::string("ghi jkl");
        benchmark::DoNotOptimize(std::get<std::string>(values.back()).data());
        values.pop_back();
    }
}
BENCHMARK(BM_StringVariantCycle);

// A longer text: beyond the standard string's in-place buffer.
void BM_LongStringUnitCycle(benchmark::State& state) {
    for (auto _ : state) {
        CStringUnit* unit = NewStringUnit("a text well beyond sixteen characters");
        AddReference(unit);
        unit->AssignText("another text well beyond sixteen characters", nullptr);
        benchmark::DoNotOptimize(unit->text.data);
        ReleaseReference(unit);
    }
}
BENCHMARK(BM_LongStringUnitCycle);

void BM_LongStringVariantCycle(benchmark::State& state) {
    std::vector<Variant> values;
    values.reserve(16);
    for (auto _ : state) {
        values.emplace_back(std::string("a text well beyond sixteen characters"));
        values.back() = std::string("another text well beyond sixteen characters");
        benchmark::DoNotOptimize(std::get<std::string>(values.back()).data());
        values.pop_back();
    }
}
BENCHMARK(BM_LongStringVariantCycle);

const char* const kNames[8] = {"x", "y", "width", "height", "alpha", "rotation", "scaleX", "scaleY"};

CObject* MakeObject() {
    auto* object = new CObject();
    AddReference(object);
    for (const char* name : kNames) object->DeclareNumber(name, 0, 0);
    return object;
}

// Property writes by index: a new Number stored, the old one back to its pool, with notifications.
void BM_PropertyWriteByIndex(benchmark::State& state) {
    CObject* object = MakeObject();
    int32_t i = 0;
    for (auto _ : state) {
        object->SetPropertyIndex(i & 7, NewNumberUnit(i), 0, nullptr);
        ++i;
    }
    ReleaseReference(object);
}
BENCHMARK(BM_PropertyWriteByIndex);

// The same by name (a linear search from the last match).
void BM_PropertyWriteByName(benchmark::State& state) {
    CObject* object = MakeObject();
    int32_t i = 0;
    for (auto _ : state) {
        object->SetPropertyUnit(kNames[i & 7], NewNumberUnit(i), 0, nullptr);
        ++i;
    }
    ReleaseReference(object);
}
BENCHMARK(BM_PropertyWriteByName);

// An in-place change: the new value is held elsewhere, the stored Number takes it.
void BM_PropertyWriteInPlace(benchmark::State& state) {
    CObject* object = MakeObject();
    CNumberUnit* held = NewNumberUnit(0);
    AddReference(held);
    int32_t i = 0;
    for (auto _ : state) {
        held->value = i;
        object->SetPropertyIndex(i & 7, held, 0, nullptr);
        ++i;
    }
    ReleaseReference(held);
    ReleaseReference(object);
}
BENCHMARK(BM_PropertyWriteInPlace);

void BM_PropertyWriteVariant(benchmark::State& state) {
    std::vector<Variant> properties(8, Variant(0.0));
    int32_t i = 0;
    for (auto _ : state) {
        properties[i & 7] = static_cast<double>(i);
        benchmark::DoNotOptimize(properties.data());
        ++i;
    }
}
BENCHMARK(BM_PropertyWriteVariant);

}  // namespace
