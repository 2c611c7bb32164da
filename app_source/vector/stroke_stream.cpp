/*
 * Maps stroke kind codes to names and back through one table, and implements the pooled value that
 * carries such a kind through scripts and files. Scripts see the kind as text, through AsText and
 * the "mode" property, while a saved file holds the number. Construction with an argument goes
 * through the same property setter, so both accept the same names.
 */
#include "vector/stroke_stream.h"

#include <cstring>

#include "core/object_file.h"
#include "core/text_string.h"
#include "object/method_call.h"
#include "values/value_class_support.h"
#include "values/value_units.h"

namespace {

struct KindRow {
    int32_t code;
    const char* name;
};

// The named kinds, in search order.
constexpr KindRow kKindTable[] = {
    {1, "point"}, {2, "line"}, {3, "rectangle"}, {4, "circle"}, {5, "line segment"},
    {21, "curve segment"}, {6, "bezier segment"}, {22, "arc segment"}, {23, "anti arc segment"},
    {7, "end line"}, {8, "close line"}, {9, "close font"}, {10, "fill under"}, {12, "fill over"},
    {11, "fill point"}, {14, "fill font"}, {13, "separator"}, {15, "shaped rectangle"},
    {16, "rounded rectangle"}, {17, "circular rectangle"}, {35, "bevelled rectangle"}, {24, "polygon"},
    {25, "star"}, {26, "gear"}, {27, "grid"}, {28, "checker board"},
};

const CUnitClass kBrushStrokeClass = {
    kTypeBrushStroke, "BrushStroke", nullptr, nullptr, nullptr, nullptr, 1, 1,
    kCapBrushStroke | kCapDataValue, kDefaultDisplayColor, nullptr, nullptr,
};

}  // namespace

const char* StrokeKindName(int32_t kind) {
    for (const KindRow& row : kKindTable)
        if (row.code == kind)
            return row.name;
    // Kind 0 and codes without a row, such as the pencil kinds 18 to 20, end here. The result does
    // not map back: StrokeKindFromName("none") gives -1.
    return "none";
}

int32_t StrokeKindFromName(const char* name) {
    if (name == nullptr)
        return -1;
    for (const KindRow& row : kKindTable)
        if (CompareNoCase(row.name, name) == 0)
            return row.code;
    return -1;
}

const CUnitClass& CBrushStroke::Class() const { return kBrushStrokeClass; }

CUnit* CBrushStroke::Clone(uint32_t) { return NewBrushStrokeUnit(kind); }

const char* CBrushStroke::AsText(CScriptContext*) { return StrokeKindName(kind); }

bool CBrushStroke::HasProperty(const char* name) const { return name != nullptr && std::strcmp(name, "mode") == 0; }

CUnit* CBrushStroke::GetProperty(const char* name, CScriptContext* ctx) {
    if (name != nullptr && std::strcmp(name, "mode") == 0)
        return NewStringUnit(StrokeKindName(kind));
    return CUnit::GetProperty(name, ctx);
}

int32_t CBrushStroke::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    if (name == nullptr || std::strcmp(name, "mode") != 0)
        return CUnit::SetProperty(name, value, setFlags, ctx);
    // A null value or a name without a row gives -1 and leaves the old kind in place; the return
    // value is 1 in both cases. Kind names match in any letter case, the property name "mode" only
    // exactly.
    int32_t code = StrokeKindFromName(value != nullptr ? value->AsText(ctx) : nullptr);
    if (code >= 0)
        kind = code;
    return 1;
}

void CBrushStroke::ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) {
    if (call.ArgCount() >= 1)
        SetProperty("mode", call.Arg(0), 0, ctx);
}

bool CBrushStroke::Save(CObjectFile& file) { return file.WriteVarUInt(kind); }

bool CBrushStroke::Load(CObjectFile& file) {
    kind = static_cast<int32_t>(file.ReadVarUInt());
    return true;
}

CBrushStroke* NewBrushStrokeUnit(int32_t kind) {
    // A unit from the pool may have served before, so the kind is written on every call.
    CBrushStroke* unit = TakePooledOrNew<CBrushStroke>(kTypeBrushStroke);
    unit->kind = kind;
    return unit;
}
