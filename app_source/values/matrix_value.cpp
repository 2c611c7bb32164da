/*
 * Gives scripts a 2D affine matrix: the functions in the method table unpack script arguments, and
 * the members of CMatrix do the arithmetic for them and for native callers. A method that yields
 * something answers with a new unit, the others with null. Property access, text, construction and
 * cloning share one field table that pairs six names with six fields. Script access through Me and
 * property writes raise a shared change counter, while direct calls of the native members leave it
 * alone.
 */
#include "values/matrix_value.h"

#include <cmath>

#include "object/method_call.h"
#include "object/method_table.h"
#include "values/point_value.h"
#include "values/value_class_support.h"

namespace {

// Declared early because the class record takes its address, while its body needs the method table
// further down.
void RegisterMatrixMethods(CUnit* prototype);

const CUnitClass kMatrixClass = {
    kTypeMatrix, "Matrix", nullptr, nullptr, nullptr, nullptr, 0, 6,
    kCapDeletedOnRelease, kDefaultDisplayColor, nullptr, &RegisterMatrixMethods,
};

// The order must match Fields, since an index found in this list selects the field there.
const char* const kMatrixNames[] = {"a", "b", "c", "d", "tx", "ty", nullptr};

// The gradient box's unit square is 1638.4 by 1638.4 (twips of a 32768-unit square).
constexpr double kGradientSquare = 1638.4;

// a, b, c, d, tx and ty as a field table, in the order of their names.
auto Fields(CMatrix* m) {
    // The pointer handed out leads to the matrix's own member, not into the local array, so it
    // stays valid as long as the matrix lives. The index is not checked and must be 0 to 5.
    return [m](int32_t i) {
        double* fields[6] = {&m->a, &m->b, &m->c, &m->d, &m->tx, &m->ty};
        return fields[i];
    };
}

// Every method reaches the matrix through here: any of them may change it.
CMatrix* Me(CUnit* self) {
    // Counting before the change is known to happen can only cause a needless re-read:
    // transformPoint raises the counter too, though it changes nothing.
    ++g_matrixChangeEpoch;
    return static_cast<CMatrix*>(self);
}

// The helper matrix keeps its default translation of 0, so Concat also turns or scales the tx and
// ty already stored, but adds nothing to them.
void ConcatLinear(CMatrix* m, double a, double b, double c, double d) {
    CMatrix by;
    by.a = a;
    by.b = b;
    by.c = c;
    by.d = d;
    m->Concat(by);
}

// CMatrix::Clone ignores its flags, so the number passed has no effect on a plain matrix.
CUnit* Matrix_clone(CUnit* self, CMethodCall&) { return self->Clone(58); }

CUnit* Matrix_concat(CUnit* self, CMethodCall& call) {
    CMatrix* m = static_cast<CMatrix*>(call.ArgOfType(0, kTypeMatrix));
    // With no usable Matrix argument neither the matrix nor the counter changes. The argument may
    // be the matrix itself, because Concat finishes its sums before it stores anything.
    if (m != nullptr) Me(self)->Concat(*m);
    return nullptr;
}

// The optional rotation, tx and ty of createBox and createGradientBox.
void StoreBoxExtras(CMatrix* m, CMethodCall& call, double txBase, double tyBase) {
    // SetRotatedScale reads this stored angle, so the extras must be stored before it runs.
    // Arguments 2 to 4 count as 0 when left out.
    m->rotation = call.ArgNumberOr(2, 0);
    m->tx = txBase + call.ArgNumberOr(3, 0);
    m->ty = tyBase + call.ArgNumberOr(4, 0);
}

// The linear part: scaled by sx and sy, then turned by the stored rotation.
void SetRotatedScale(CMatrix* m, double sx, double sy) {
    // In the script reading sx multiplies both terms of x' and sy both terms of y'. With a quarter
    // turn, sx 2 and sy 3, b is 3 and c is -2, so the point (1, 0) goes to (0, 3).
    double cosR = std::cos(m->rotation), sinR = std::sin(m->rotation);
    m->a = cosR * sx;
    m->b = sinR * sy;
    m->c = -sinR * sx;
    m->d = cosR * sy;
}

CUnit* Matrix_createBox(CUnit* self, CMethodCall& call) {
    CMatrix* m = Me(self);
    // Clears what the later steps do not write, namely the centre and the size left by an earlier
    // createGradientBox.
    m->SetIdentity();
    double sx = call.ArgNumber(0);
    double sy = call.ArgNumber(1);
    StoreBoxExtras(m, call, 0, 0);
    SetRotatedScale(m, sx, sy);
    return nullptr;
}

CUnit* Matrix_createGradientBox(CUnit* self, CMethodCall& call) {
    CMatrix* m = Me(self);
    m->SetIdentity();
    m->width = call.ArgNumber(0);
    m->height = call.ArgNumber(1);
    // Half the size is added so that tx and ty arguments name the box's corner. For width 200 and
    // tx 10 the stored tx is 110 and a is 200 / 1638.4 when unrotated, so -819.2 maps to 10 and
    // 819.2 to 210.
    StoreBoxExtras(m, call, m->width / 2, m->height / 2);
    SetRotatedScale(m, m->width / kGradientSquare, m->height / kGradientSquare);
    return nullptr;
}

CUnit* Matrix_deltaTransformPoint(CUnit* self, CMethodCall& call) {
    CPoint* p = static_cast<CPoint*>(call.ArgOfType(0, kTypePoint));
    if (p == nullptr) return nullptr;
    CMatrix* m = Me(self);
    // Leaves out tx and ty, so the result suits a distance or direction rather than a position.
    return NewPointUnit(m->a * p->x + m->c * p->y, m->b * p->x + m->d * p->y);
}

CUnit* Matrix_identity(CUnit* self, CMethodCall&) {
    Me(self)->SetIdentity();
    return nullptr;
}

CUnit* Matrix_invert(CUnit* self, CMethodCall&) {
    // The matrix is source and target at once, which Invert allows by copying its fields first.
    // Without keepCentre the translation is properly solved for, and the centre stays.
    Me(self)->Invert(*Me(self), false);
    return nullptr;
}

CUnit* Matrix_rotate(CUnit* self, CMethodCall& call) {
    double q = call.ArgNumber(0);
    double cosQ = std::cos(q), sinQ = std::sin(q);
    // The turn comes after what the matrix already does: a stored translation of (10, 0) becomes
    // about (0, 10) after a quarter turn.
    ConcatLinear(Me(self), cosQ, sinQ, -sinQ, cosQ);
    return nullptr;
}

CUnit* Matrix_scale(CUnit* self, CMethodCall& call) {
    ConcatLinear(Me(self), call.ArgNumber(0), 0, 0, call.ArgNumber(1));
    return nullptr;
}

CUnit* Matrix_toString(CUnit* self, CMethodCall& call) { return NewStringUnit(self->AsText(call.ctx)); }

CUnit* Matrix_transformPoint(CUnit* self, CMethodCall& call) {
    CPoint* p = static_cast<CPoint*>(call.ArgOfType(0, kTypePoint));
    if (p == nullptr) return nullptr;
    CMatrix* m = Me(self);
    return NewPointUnit(m->a * p->x + m->c * p->y + m->tx, m->b * p->x + m->d * p->y + m->ty);
}

CUnit* Matrix_translate(CUnit* self, CMethodCall& call) {
    // Adding to the translation equals a Concat with a pure translation, so earlier scaling does
    // not affect the amounts.
    Me(self)->tx += call.ArgNumber(0);
    Me(self)->ty += call.ArgNumber(1);
    return nullptr;
}

// The two numbers after each function fit the arguments its body reads: createBox needs two and
// takes up to three more, hence 2 and 5.
const MethodRow kMatrixMethods[] = {
    {"clone", &Matrix_clone, 0, 0, "", -1},
    {"concat", &Matrix_concat, 1, 1, "matrix", -1},
    {"createBox", &Matrix_createBox, 2, 5, "", -1},
    {"createGradientBox", &Matrix_createGradientBox, 2, 5, "", -1},
    {"deltaTransformPoint", &Matrix_deltaTransformPoint, 1, 1, "point", -1},
    {"identity", &Matrix_identity, 0, 0, "", -1},
    {"invert", &Matrix_invert, 0, 0, "", -1},
    {"rotate", &Matrix_rotate, 1, 1, "angle", -1},
    {"scale", &Matrix_scale, 2, 2, "sx, sy", -1},
    {"toString", &Matrix_toString, 0, 0, "", -1},
    {"transformPoint", &Matrix_transformPoint, 1, 1, "point", -1},
    {"translate", &Matrix_translate, 2, 2, "dx, dy", -1},
};

void RegisterMatrixMethods(CUnit* prototype) { RegisterMethodTable(prototype, kMatrixMethods); }

}  // namespace

const CUnitClass& CMatrix::Class() const { return kMatrixClass; }

CUnit* CMatrix::Clone(uint32_t) {
    CMatrix* copy = NewMatrixUnit();
    double values[6];
    CopyFieldsOut(values, 6, Fields(this));
    CopyFieldsIn(values, 6, Fields(copy));
    return copy;
}

const char* CMatrix::AsText(CScriptContext*) {
    // One static string serves every matrix, so the next call replaces this text; a caller that
    // needs it longer must copy it.
    static CString text;
    double values[6];
    CopyFieldsOut(values, 6, Fields(this));
    return NamedRealsText(text, kMatrixNames, values, 6);
}

bool CMatrix::HasProperty(const char* name) const { return NameIndex(name, kMatrixNames) >= 0; }

CUnit* CMatrix::GetProperty(const char* name, CScriptContext* ctx) {
    return GetNumberField(this, name, kMatrixNames, ctx, Fields(this));
}

int32_t CMatrix::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    // Raised before the name is looked up, so a write to an unknown name counts as well.
    ++g_matrixChangeEpoch;
    return SetNumberField(this, name, value, kMatrixNames, ctx, Fields(this));
}

void CMatrix::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    // Missing arguments leave their fields alone and those past the sixth are ignored: a single
    // argument 2 on a fresh matrix gives a = 2 with d still 1.
    FieldsFromArgs(call, call.ArgCount() < 6 ? call.ArgCount() : 6, Fields(this));
}

void CMatrix::SetIdentity() {
    a = d = 1;
    b = c = 0;
    tx = ty = 0;
    centreX = centreY = 0;
    width = height = 1;
    rotation = 0;
}

void CMatrix::ResetLinear() {
    a = d = 1;
    b = c = 0;
}

// Compares exactly and ignores the translation, so a matrix that only moves points counts as
// identity here. TransformPoint relies on this and adds tx and ty itself.
bool CMatrix::IsNotIdentity() const { return a != 1 || b != 0 || c != 0 || d != 1; }

void CMatrix::Concat(const CMatrix& m) {
    // All six results are worked out before any is stored, since later sums need the old fields
    // and m may be this matrix. Order matters: tx 5 followed by a scale of 2 gives 10, while a
    // scale of 2 with tx 5 followed by a move of 3 gives 8.
    double na = a * m.a + b * m.c;
    double nb = a * m.b + b * m.d;
    double nc = c * m.a + d * m.c;
    double nd = c * m.b + d * m.d;
    double ntx = tx * m.a + ty * m.c + m.tx;
    double nty = tx * m.b + ty * m.d + m.ty;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    tx = ntx;
    ty = nty;
}

bool CMatrix::Invert(CMatrix& target, bool keepCentre) {
    double det = a * d - b * c;
    // It is this matrix that is reset, not the target, which stays untouched unless it is the same
    // object.
    if (det == 0) {
        SetIdentity();
        return false;
    }
    // Saved first because the writes below would destroy the source when target is this matrix.
    double oa = a, ob = b, oc = c, od = d, otx = tx, oty = ty, ocx = centreX, ocy = centreY;
    target.a = od / det;
    target.b = -ob / det;
    target.c = -oc / det;
    target.d = oa / det;
    if (keepCentre) {
        // With the centre subtracted this gives a round trip. For a = d = 2, tx 10 and centreX 4,
        // x = 5 goes to (5 - 4) * 2 + 10 = 12, and the inverse gives (12 - 10) / 2 + 4 = 5.
        target.centreX = otx;
        target.centreY = oty;
        target.tx = ocx;
        target.ty = ocy;
    } else {
        target.tx = (oc * oty - od * otx) / det;
        target.ty = (ob * otx - oa * oty) / det;
    }
    return true;
}

void CMatrix::TransformPoint(double& x, double& y, bool subtractCentre) const {
    // The centre is not added back afterwards, so a point at the centre lands exactly on (tx, ty).
    if (subtractCentre) {
        x -= centreX;
        y -= centreY;
    }
    if (!IsNotIdentity()) {
        x += tx;
        y += ty;
        return;
    }
    // Both results need the old x and y, so neither is stored until both are known.
    double nx = tx + a * x + b * y;
    double ny = c * x + d * y + ty;
    x = nx;
    y = ny;
}

void CMatrix::TransformPointF(float& x, float& y, bool subtractCentre) const {
    // Computes in double and rounds once at the end, instead of at each step.
    double dx = x, dy = y;
    TransformPoint(dx, dy, subtractCentre);
    x = static_cast<float>(dx);
    y = static_cast<float>(dy);
}

// Not const, because Invert resets this matrix when its determinant is 0.
void CMatrix::InverseTransformPoint(double& x, double& y, bool subtractCentre) {
    CMatrix inverse;
    if (Invert(inverse, true)) {
        inverse.TransformPoint(x, y, subtractCentre);
        return;
    }
    // Reset by Invert: its translation less its centre.
    x = tx - (subtractCentre ? centreX : 0);
    y = ty - (subtractCentre ? centreY : 0);
}

uint64_t g_matrixChangeEpoch = 1;

CMatrix* NewMatrixUnit() { return new CMatrix(); }
