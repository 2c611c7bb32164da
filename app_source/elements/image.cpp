#include "elements/image.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "object/passes.h"
#include "object/property_flags.h"
#include "values/value_units.h"

namespace {

// Indices of the geometry properties, kept from the first declaration.
int32_t g_imageX = -1;
int32_t g_imageY = -1;
int32_t g_imageScaleX = -1;
int32_t g_imageScaleY = -1;
int32_t g_imageCenterX = -1;
int32_t g_imageCenterY = -1;
int32_t g_imageSheerX = -1;
int32_t g_imageSheerY = -1;
int32_t g_imageRotation = -1;
int32_t g_imageAlpha = -1;

constexpr uint32_t kGeometryFlags = kPropTyped | kPropPasteCopy | kPropStartState | kPropPositionCopy;

struct GeometryProperty {
    int32_t* index;
    const char* name;
    double initial;
    uint32_t flags;
};

const GeometryProperty kGeometry[] = {
    {&g_imageX, "x", 0, kGeometryFlags},          {&g_imageY, "y", 0, kGeometryFlags},
    {&g_imageScaleX, "scaleX", 1, kGeometryFlags}, {&g_imageScaleY, "scaleY", 1, kGeometryFlags},
    {&g_imageCenterX, "centerX", 0, kPropTyped},   {&g_imageCenterY, "centerY", 0, kPropTyped},
    {&g_imageSheerX, "sheerX", 0, kGeometryFlags}, {&g_imageSheerY, "sheerY", 0, kGeometryFlags},
    {&g_imageRotation, "rotation", 0, kGeometryFlags}, {&g_imageAlpha, "alpha", 1, kGeometryFlags},
};

const GeometryProperty& GeometryOf(const int32_t* index) {
    for (const GeometryProperty& p : kGeometry)
        if (p.index == index)
            return p;
    return kGeometry[0];
}

double ReadGeometry(const CObject* o, int32_t* kept) {
    const GeometryProperty& p = GeometryOf(kept);
    int32_t i = KeptPropertyIndex(o, *kept, p.name);
    if (i < 0)
        return p.initial;
    double v = o->PropertyValue(i)->AsNumber(nullptr);
    return v;
}

void WriteGeometry(CObject* o, int32_t* kept, double v) {
    const GeometryProperty& p = GeometryOf(kept);
    int32_t i = KeptPropertyIndex(o, *kept, p.name);
    if (i < 0)
        o->DeclareNumber(p.name, v, p.flags);
    else
        o->SetPropertyIndex(i, NewNumberUnit(v), 0, nullptr);
}

// An integer from a double: saturated to 32 bits; NaN gives 0.
int32_t Saturate(double v) {
    if (!(v == v))
        return 0;
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t KeptPropertyIndex(const CObject* object, int32_t kept, const char* name) {
    if (kept >= 0 && kept < object->PropertyCount() && std::strcmp(object->PropertyName(kept), name) == 0)
        return kept;
    return object->FindProperty(name);
}

// ---- construction ----

CImage::CImage(uint32_t flags) : CArray(true) {
    AddType(kTypeEventDispatcher);
    AddClassName("EventDispatcher");
    AddType(kTypeImage);
    AddClassName("Image");
    selectableFlag = 1;
    if (flags != 0)
        for (const GeometryProperty& p : kGeometry)
            *p.index = DeclareNumber(p.name, p.initial, p.flags);
}

CImage::~CImage() = default;

const CUnitClass kImageClass = {
    kTypeImage, "Image", nullptr, nullptr, "properties_Image", "Sprite", 0, 1,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite, kDefaultDisplayColor,
    nullptr, nullptr};

const CUnitClass& CImage::Class() const { return kImageClass; }

CUnit* CImage::Clone(uint32_t flags) {
    CImage* copy = new CImage(flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    CopyOnClone(copy, flags);
    return copy;
}

void CImage::CopyOnClone(CImage* copy, uint32_t) {
    std::memcpy(copy->absoluteFlags, absoluteFlags, sizeof absoluteFlags);
    copy->UpdateMatrix();
}

// ---- geometry ----

double CImage::GetX() const { return ReadGeometry(this, &g_imageX); }
double CImage::GetY() const { return ReadGeometry(this, &g_imageY); }
double CImage::GetCenterX() const { return ReadGeometry(this, &g_imageCenterX); }
double CImage::GetCenterY() const { return ReadGeometry(this, &g_imageCenterY); }
double CImage::GetScaleX() const { return ReadGeometry(this, &g_imageScaleX); }
double CImage::GetScaleY() const { return ReadGeometry(this, &g_imageScaleY); }
double CImage::GetRotation() const { return ReadGeometry(this, &g_imageRotation); }

double CImage::GetAlpha() const {
    double a = ReadGeometry(this, &g_imageAlpha);
    return a < 0 ? 0 : (a > 1 ? 1 : (a == a ? a : 0));
}

void CImage::SetX(double v) { WriteGeometry(this, &g_imageX, v), UpdateMatrix(); }
void CImage::SetY(double v) { WriteGeometry(this, &g_imageY, v), UpdateMatrix(); }
void CImage::SetPosition(double x, double y) {
    WriteGeometry(this, &g_imageX, x);
    WriteGeometry(this, &g_imageY, y);
    UpdateMatrix();
}
void CImage::SetScaleX(double v) { WriteGeometry(this, &g_imageScaleX, v), UpdateMatrix(); }
void CImage::SetScaleY(double v) { WriteGeometry(this, &g_imageScaleY, v), UpdateMatrix(); }
void CImage::SetScale(double sx, double sy) {
    WriteGeometry(this, &g_imageScaleX, sx);
    WriteGeometry(this, &g_imageScaleY, sy);
    UpdateMatrix();
}
void CImage::SetSheerX(double v) { WriteGeometry(this, &g_imageSheerX, v), UpdateMatrix(); }
void CImage::SetSheerY(double v) { WriteGeometry(this, &g_imageSheerY, v), UpdateMatrix(); }
void CImage::SetCenterX(double v) { WriteGeometry(this, &g_imageCenterX, v), UpdateMatrix(); }
void CImage::SetCenterY(double v) { WriteGeometry(this, &g_imageCenterY, v), UpdateMatrix(); }
void CImage::SetRotation(double degrees) { WriteGeometry(this, &g_imageRotation, degrees), UpdateMatrix(); }
void CImage::SetAlpha(double v) { WriteGeometry(this, &g_imageAlpha, v); }

bool CImage::HasAbsoluteComponent() const {
    for (uint8_t f : absoluteFlags)
        if (f != 0)
            return true;
    return false;
}

double CImage::GetAccumulatedAlpha() {
    double a = GetAlpha();
    if (absoluteFlags[7] == 0 && transformParent != nullptr)
        a *= transformParent->GetAccumulatedAlpha();
    return a;
}

int32_t CImage::GetAccumulatedAlpha255() { return static_cast<int32_t>(GetAccumulatedAlpha() * 255); }

void CImage::UpdateMatrix() {
    double sx = GetScaleX(), sy = GetScaleY();
    double hx = ReadGeometry(this, &g_imageSheerX), hy = ReadGeometry(this, &g_imageSheerY);
    double theta = GetRotation() * 3.14159265359 / 180;
    mtx = GetX();
    mty = GetY();
    mcx = GetCenterX();
    mcy = GetCenterY();
    if (sx == 1 && sy == 1 && hx == 0 && hy == 0 && theta == 0) {
        ma = md = 1;
        mb = mc = 0;
        return;
    }
    double cs = std::cos(theta), sn = std::sin(theta);
    ma = cs * sx + sn * hy;
    mb = cs * hx - sn * sy;
    mc = sn * sx - cs * hy;
    md = sn * hx + cs * sy;
}

void CImage::AfterPropertyChange(int32_t index) {
    CArray::AfterPropertyChange(index);
    for (const GeometryProperty& p : kGeometry)
        if (*p.index == index) {
            UpdateMatrix();
            return;
        }
}

bool CImage::HasTransform() {
    if (ma != 1 || mb != 0 || mc != 0 || md != 1)
        return true;
    return transformParent != nullptr && transformParent->HasTransform();
}

void CImage::LocalToGlobal(double& outX, double& outY, double x, double y, bool chain) {
    double dx = x - mcx, dy = y - mcy;
    outX = ma * dx + mb * dy + mtx;
    outY = mc * dx + md * dy + mty;
    CImage* parent = HasAbsoluteComponent() ? spriteAncestor : transformParent;
    if (chain && parent != nullptr)
        parent->LocalToGlobal(outX, outY, outX, outY, true);
}

void CImage::GlobalToLocal(double& outX, double& outY, double x, double y, bool chain) {
    CImage* parent = HasAbsoluteComponent() ? spriteAncestor : transformParent;
    if (chain && parent != nullptr)
        parent->GlobalToLocal(x, y, x, y, true);
    double det = ma * md - mb * mc;
    if (det == 0) {
        outX = mcx;
        outY = mcy;
        return;
    }
    double dx = x - mtx, dy = y - mty;
    outX = (md * dx - mb * dy) / det + mcx;
    outY = (ma * dy - mc * dx) / det + mcy;
}

void CImage::GlobalToLocalInt(int32_t& outX, int32_t& outY, int32_t x, int32_t y, bool chain) {
    double lx, ly;
    GlobalToLocal(lx, ly, x, y, chain);
    outX = Saturate(std::floor(lx));
    outY = Saturate(std::floor(ly));
}

void CImage::LocalRectToGlobal(CRect& out, const CRect& rect, bool chain, bool outward) {
    const double corners[4][2] = {{double(rect.left), double(rect.top)},
                                  {double(rect.right), double(rect.top)},
                                  {double(rect.right), double(rect.bottom)},
                                  {double(rect.left), double(rect.bottom)}};
    float left = 3.4028235e38f, top = 3.4028235e38f, right = -3.4028235e38f, bottom = -3.4028235e38f;
    for (const auto& corner : corners) {
        double gx, gy;
        LocalToGlobal(gx, gy, corner[0], corner[1], chain);
        if (!(gx == gx) || !(gy == gy)) {
            out = CRect{0, 0, 0, 0};
            return;
        }
        float fx = static_cast<float>(gx), fy = static_cast<float>(gy);
        left = fx < left ? fx : left;
        top = fy < top ? fy : top;
        right = fx > right ? fx : right;
        bottom = fy > bottom ? fy : bottom;
    }
    out.left = Saturate(std::floor(left));
    out.top = Saturate(std::floor(top));
    out.right = Saturate(outward ? std::ceil(right) : std::floor(right));
    out.bottom = Saturate(outward ? std::ceil(bottom) : std::floor(bottom));
}

CRect CImage::GetLocalBounds(uint32_t flags) {
    CRect bounds{0, 0, 0, 0};
    bool any = false;
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        if (item == nullptr || !item->IsObject())
            continue;
        CImage* child = dynamic_cast<CImage*>(static_cast<CObject*>(item));
        if (child == nullptr || ((flags & 1) && !child->IsVisible()))
            continue;
        CRect r = child->GetWindowBounds(flags & 9);
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        if (any)
            bounds.Union(r);
        else
            bounds = r;
        any = true;
    }
    return bounds;
}

CRect CImage::GetWindowBounds(uint32_t flags) {
    UpdateMatrix();
    CRect local = GetLocalBounds(flags);
    CRect out = local;
    if (local.left < local.right && local.top < local.bottom)
        LocalRectToGlobal(out, local, (flags & 2) != 0, true);
    lastWindowBounds = out;
    return out;
}

bool CImage::GetWindowBounds(double bounds[4]) {
    CRect r = GetWindowBounds(2);
    bounds[0] = r.left, bounds[1] = r.top, bounds[2] = r.right, bounds[3] = r.bottom;
    return true;
}

// ---- owner links ----

namespace {

CImage* AsImage(CObject* object) { return object != nullptr ? dynamic_cast<CImage*>(object) : nullptr; }

void PassOwnersTo(CObject* child, CObject* canvasOwner, CObject* owner, CImage* sprite, CImage* parent) {
    if (CImage* image = AsImage(child))
        image->SetOwners(canvasOwner, owner, sprite, parent);
    else
        PassOwnersToChildren(child, canvasOwner, owner, sprite, parent);
}

}  // namespace

void PassOwnersToChildren(CObject* holder, CObject* canvasOwner, CObject* owner, CImage* sprite, CImage* parent) {
    ForEachSavedChild(holder, [&](CObject* child) { PassOwnersTo(child, canvasOwner, owner, sprite, parent); });
    if (!holder->IsArray())
        return;
    CArray* array = static_cast<CArray*>(holder);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject() && static_cast<CObject*>(item)->IsVisible())
            PassOwnersTo(static_cast<CObject*>(item), canvasOwner, owner, sprite, parent);
    }
}

void CImage::SetOwners(CObject* newCanvasOwner, CObject* newOwner, CImage* sprite, CImage* parent) {
    canvasOwner = newCanvasOwner;
    owner = newOwner;
    spriteAncestor = sprite;
    transformParent = parent;
    PassOwnersToChildren(this, newCanvasOwner, this, IsSpriteElement() ? this : sprite, this);
}

void CImage::UpdateOwnerLinks() {
    CObject* p = GetParentMoveable();
    if (p == nullptr)
        return;
    CImage* parent = AsImage(p);
    if (parent != nullptr && !p->HasSurface() && !p->IsProject()) {
        parent->UpdateOwnerLinks();
        canvasOwner = parent->canvasOwner;
        owner = parent;
        spriteAncestor = parent->IsSpriteElement() ? parent : parent->spriteAncestor;
        transformParent = parent;
        return;
    }
    canvasOwner = owner = p;
    spriteAncestor = nullptr;
    transformParent = nullptr;
}

void CImage::PrepareItems() {
    for (int32_t i = 0; i < Count(); ++i)
        if (CImage* child = AsImage(ItemAt(i) != nullptr && ItemAt(i)->IsObject() ? static_cast<CObject*>(ItemAt(i))
                                                                                   : nullptr))
            if (child->IsVisible())
                child->PrepareItems();
}

void CImage::GetMaskRun(int32_t, int32_t, int32_t n, uint8_t* out) { std::memset(out, 255, static_cast<size_t>(n)); }

// ---- drawing ----

bool CImage::DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) {
    CDrawArgs args;
    args.target = target;
    args.clip = clip;
    args.x = ox;
    args.y = oy;
    return CArray::Draw(&args, flags);
}

bool CImage::Draw(CDrawArgs* args, uint32_t flags) {
    return DrawIntoCanvas(static_cast<CBitmap*>(args->target), static_cast<const CRect*>(args->clip), args->x,
                          args->y, flags);
}
