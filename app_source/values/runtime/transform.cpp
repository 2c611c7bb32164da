/*
 * Keeps an element's matrix and colour transform as counted units and sees to it that nobody reads
 * a matrix whose numbers lag. A matrix going out to scripts passes through HandOutMatrix, which
 * has the lagging numbers written in and then sets a mark that stays; the element's own access and
 * Clone use HolderMatrix and leave no mark. A matrix coming in ends in HoldMatrix, which raises
 * the change epoch and swaps the references.
 */
#include "values/runtime/transform.h"

#include <cstring>

#include "object/unit_messages.h"
#include "values/color_transform.h"
#include "values/matrix_value.h"
#include "values/value_units.h"

namespace {

// The root's identity; deleted, not pooled, at the last release.
const CUnitClass kTransformClass = {
    kTypeUnit, "Unit", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapDeletedOnRelease, kDefaultDisplayColor,
    nullptr, nullptr,
};

// Holds next in place of held.
template <class T>
void Replace(T*& held, T* next) {
    // The new reference is taken before the old one is released, since releasing the old unit
    // could otherwise destroy something next depends on.
    if (next == held) return;
    AddReference(next);
    T* old = held;
    held = next;
    ReleaseReference(old);
}

}  // namespace

CTransformUnit::LagWriter CTransformUnit::lagWriter_ = nullptr;

CTransformUnit::CTransformUnit() = default;

void CTransformUnit::HandOutMatrix() const {
    if (lagHolder_ != nullptr)
        WriteLaggingMatrix();
    matrixHandedOut_ = 1;
}

void CTransformUnit::WriteLaggingMatrix() const {
    CUnit* holder = lagHolder_;
    if (lagWriter_ != nullptr)
        lagWriter_(holder);
    // The writer normally ends the lag itself; clearing here ends it also when no writer is
    // installed.
    lagHolder_ = nullptr;
}

CMatrix* CTransformUnit::MakeMatrix() const {
    matrix_ = NewMatrixUnit();
    AddReference(matrix_);
    return matrix_;
}

CColorTransform* CTransformUnit::MakeColorTransform() const {
    colorTransform_ = NewColorTransformUnit();
    AddReference(colorTransform_);
    return colorTransform_;
}

CTransformUnit::~CTransformUnit() {
    ReleaseReference(matrix_);
    ReleaseReference(colorTransform_);
}

const CUnitClass& CTransformUnit::Class() const { return kTransformClass; }

CUnit* CTransformUnit::Clone(uint32_t flags) {
    // HolderMatrix brings the numbers up to date without marking this matrix, and HoldMatrix
    // leaves the copy's fresh clone unmarked too.
    CTransformUnit* copy = NewTransformUnit();
    // A value not made yet is still the neutral one: the copy makes its own when asked.
    if (matrix_ != nullptr) copy->HoldMatrix(static_cast<CMatrix*>(HolderMatrix()->Clone(flags)));
    if (colorTransform_ != nullptr)
        copy->SetColorTransform(static_cast<CColorTransform*>(colorTransform_->Clone(flags)));
    return copy;
}

CUnit* CTransformUnit::GetProperty(const char* name, CScriptContext* ctx) {
    if (strcmp(name, "matrix") == 0) return GetMatrix();
    if (strcmp(name, "colorTransform") == 0) return GetColorTransform();
    return CUnit::GetProperty(name, ctx);
}

int32_t CTransformUnit::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    if (value == nullptr) value = GetNullUnit();
    bool isMatrix = strcmp(name, "matrix") == 0;
    if (!isMatrix && strcmp(name, "colorTransform") != 0) {
        ReportUnitError(ctx, "'%s' is not a property of %s:'%s'", name, GetClassName(), GetName());
        return -1;
    }
    int32_t wanted = isMatrix ? kTypeMatrix : kTypeColorTransform;
    if (value->GetTypeId() != wanted) {
        ReportUnitError(ctx, "Cannot assign %s to property '%s' of %s", value->GetClassName(), name, GetClassName());
        return -1;
    }
    if (isMatrix)
        SetMatrix(static_cast<CMatrix*>(value));
    else
        SetColorTransform(static_cast<CColorTransform*>(value));
    return -1;
}

void CTransformUnit::SetMatrix(CMatrix* matrix) {
    // Runs before the swap, so lagging numbers go into the old matrix and not over the new one.
    if (matrix != nullptr) HandOutMatrix();
    HoldMatrix(matrix);
}

void CTransformUnit::HoldMatrix(CMatrix* matrix) {
    ++g_matrixChangeEpoch;
    if (matrix != nullptr) Replace(matrix_, matrix);
}

void CTransformUnit::SetColorTransform(CColorTransform* colorTransform) {
    if (colorTransform != nullptr) Replace(colorTransform_, colorTransform);
}

CTransformUnit* NewTransformUnit() { return new CTransformUnit(); }

// Compares the descriptor's address, because the type id and class name are the root's and tell
// nothing.
bool IsTransformUnit(const CUnit* unit) { return &unit->Class() == &kTransformClass; }
