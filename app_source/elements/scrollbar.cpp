#include "elements/scrollbar.h"

#include "object/property_flags.h"
#include "values/value_units.h"

namespace {

int32_t g_scrollbarEnable = -1;

int32_t Clamp(int32_t v, int32_t limit, int32_t visible) {
    int32_t most = limit - visible;
    if (v > most)
        v = most;
    return v < 0 ? 0 : v;
}

}  // namespace

CScrollbar::CScrollbar(uint32_t flags) : CObject(flags) {
    AddType(kTypeScrollbar);
    AddClassName("Scrollbar");
    g_scrollbarEnable = DeclareBoolean("enable", false, kPropTyped);
    DeclareNumber("width", 16, kPropTyped);
}

const CUnitClass kScrollbarClass = {
    kTypeScrollbar, "Scrollbar", nullptr, nullptr, nullptr, nullptr, 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable | kCapScrollbar, kDefaultDisplayColor, nullptr, nullptr};

const CUnitClass& CScrollbar::Class() const { return kScrollbarClass; }

CUnit* CScrollbar::Clone(uint32_t flags) {
    CScrollbar* copy = new CScrollbar(flags);
    CopyPropertiesTo(copy, flags);
    copy->posX = posX;
    copy->posY = posY;
    copy->limitX = limitX;
    copy->limitY = limitY;
    copy->frame = frame;
    return copy;
}

bool CScrollbar::IsEnabled() const { return GetBooleanProperty("enable"); }

void CScrollbar::SetEnabled(bool on) { SetPropertyUnit("enable", NewBooleanUnit(on), 0, nullptr); }

void CScrollbar::SetPosX(int32_t x) { posX = Clamp(x, limitX, frame.Width()); }
void CScrollbar::SetPosY(int32_t y) { posY = Clamp(y, limitY, frame.Height()); }

void CScrollbar::SetLimitX(int32_t x) {
    limitX = x < 0 ? 0 : x;
    SetPosX(posX);
}

void CScrollbar::SetLimitY(int32_t y) {
    limitY = y < 0 ? 0 : y;
    SetPosY(posY);
}

void CScrollbar::SetFrame(const CRect& rect, CObject*, CObject*) { frame = rect; }

void CScrollbar::Layout(bool) {
    SetPosX(posX);
    SetPosY(posY);
}

void CScrollbar::Paint(CBitmap*, const CRect&) {}

CScrollbar* NewScrollbar() { return new CScrollbar(1); }

CScrollbar* AsScrollbar(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || unit->GetTypeId() != kTypeScrollbar)
        return nullptr;
    return dynamic_cast<CScrollbar*>(static_cast<CObject*>(unit));
}
