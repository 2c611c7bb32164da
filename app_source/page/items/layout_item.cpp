// The shared record of layout items and the item classes without input behaviour.

#include "page/items/layout_item.h"

#include <climits>
#include <cstring>

#include "core/charset.h"
#include "object/unit.h"

namespace {

// Brings items back to a blank state for reuse and answers the questions layout asks of them:
// their text, their bounds and whether a point hits them. Each derived Reset runs the base Reset
// first and then sets its own fields, so defaults that differ from the base must come after that
// call. Counted references are released on Reset, while plain pointers are just forgotten. A
// button has no fixed rectangle of its own for hits: it gathers one from its children through
// AddToBounds.
void ClearText(CString& text) {
    // Keeps a small block, so that a reused item fills it again without allocating.
    if (text.capacity > kKeptTextBytes) {
        text.Empty();
    } else if (text.capacity != 0) {
        // A capacity above zero means there is a block to write the terminator into; with capacity
        // 0 nothing is written through data here.
        text.length = 0;
        text.data[0] = 0;
    } else {
        text.Truncate(0);
    }
}

// Unlike ClearText, this leaves a text with capacity 0 untouched.
void ClearWide(CWideString& text) {
    if (text.capacity > kKeptTextBytes) {
        text.Empty();
    } else if (text.capacity != 0) {
        text.length = 0;
        text.data[0] = 0;
    }
}

void ClearList(CStringList& list) {
    if (list.Count() != 0) list.Clear();
}

}  // namespace

// The first match wins and null names are skipped; -1 means not found.
int32_t FindAttribute(const CStringList& names, const char* name) {
    for (int32_t i = 0; i < names.Count(); i++) {
        const char* n = names.GetAt(i);
        if (n != nullptr && CompareNoCase(n, name) == 0) return i;
    }
    return -1;
}

// The two lists are matched by index, so a new name and its value are added together, and a known
// name has its value replaced in place.
void SetAttributeIn(CStringList& names, CStringList& values, const char* name, const char* value) {
    int32_t i = FindAttribute(names, name);
    if (i < 0) {
        names.Add(name);
        values.Add(value);
    } else {
        values.SetAt(i, value);
    }
}

// ---- the base record ----

void CLayoutItem::Reset() {
    kind = 0;
    x = y = width = height = 0;
    widthMode = widthPercent = heightMode = 0;
    hAlign = vAlign = 0;
    line = 0;
    // releasable is not reset, so an embedded item stays out of the pools however often it is
    // reset.
    visible = 1;
}

const char* CLayoutItem::GetText() const {
    if (kind == kItemTab) return "\t";
    if (kind == kItemNewline) return "\r\n";
    return "";
}

// Must agree with GetText, since AppendText copies this many bytes from it: 2 for the "\r\n" of a
// newline.
int32_t CLayoutItem::GetTextLength() const {
    if (kind == kItemTab) return 1;
    if (kind == kItemNewline) return 2;
    return 0;
}

void CLayoutItem::AppendText(CString& out) const { out.AppendBytes(GetTextLength(), GetText()); }

// The right and bottom edges are outside: x 10 with width 5 is hit from 10 to 14.
bool CLayoutItem::HitTest(int32_t px, int32_t py) {
    return px >= x && px < x + width && py >= y && py < y + height;
}

// Only ever widens the rectangle, so a caller collecting bounds starts from an inverted one, as
// CButtonItem::Bounds does.
void CLayoutItem::AddToBounds(CItemRect& bounds) {
    if (x < bounds.left) bounds.left = x;
    if (y < bounds.top) bounds.top = y;
    if (x + width > bounds.right) bounds.right = x + width;
    if (y + height > bounds.bottom) bounds.bottom = y + height;
}

// ---- characters ----

void CCharItem::Reset() {
    CLayoutItem::Reset();
    spaceAfter = wide = measured = hovered = 0;
    color = 0;
    ClearText(text);
    ClearWide(wideText);
}

void CCharItem::AppendText(CString& out) const {
    if (!wide) {
        out.AppendBytes(text.length, text.data);
        return;
    }
    for (int32_t i = 0; i < wideText.length; i++) {
        uint32_t unit = wideText.data[i];
        // At the last unit next is 0, which is no low surrogate, so an unpaired high one takes the
        // plain branch.
        uint32_t next = i + 1 < wideText.length ? wideText.data[i + 1] : 0;
        if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            // Joins a UTF-16 surrogate pair into one code point and writes it as four UTF-8 bytes:
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            uint32_t c = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            char bytes[4] = {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                             static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
            out.AppendBytes(4, bytes);
            // Skips the low half, which the pair has already used.
            i++;
        } else {
            AppendUtf8Char(out, static_cast<int>(unit));
        }
    }
}

// ---- pictures ----

CImageItem::~CImageItem() { ReleaseReference(picture); }

void CImageItem::Reset() {
    CLayoutItem::Reset();
    ReleaseReference(picture);
    // Cleared so that the destructor or the next Reset does not release the same reference again.
    picture = nullptr;
    hSpace = vSpace = 0;
    ClearText(imageName);
}

// The spacing around the picture does not count as a hit: x 10, width 20 and hSpace 3 hit from 13
// to 26.
bool CImageItem::HitTest(int32_t px, int32_t py) {
    return px >= x + hSpace && px < x + width - hSpace && py >= y + vSpace && py < y + height - vSpace;
}

void CImageItem::SetPicture(CUnit* unit) {
    // The new reference is added before the old one is released, so setting the picture already
    // held cannot drop its last reference.
    AddReference(unit);
    ReleaseReference(picture);
    picture = unit;
}

CPictureItem::~CPictureItem() { ReleaseReference(picture); }

void CPictureItem::Reset() {
    CLayoutItem::Reset();
    ReleaseReference(picture);
    picture = nullptr;
    hSpace = 0;
    hanging = 0;
    color = 0;
    ClearText(imageName);
}

void CPictureItem::SetPicture(CUnit* unit) {
    // Same order as in CImageItem::SetPicture, for the same reason.
    AddReference(unit);
    ReleaseReference(picture);
    picture = unit;
}

// ---- buttons ----

void CButtonItem::Reset() {
    CLayoutItem::Reset();
    object = nullptr;
    handler = nullptr;
    owner = nullptr;
    backgroundColor = 0;
    controlKind = state = style = reparse = 0;
    sourceLine = 0;
    hPlus = vPlus = 2;
    hSpace = vSpace = 0;
    rightOffset = 0;
    flat = hasBackground = hovered = pressed = pointerFlag = rightIsMax = hasOnDrop = 0;
    hoverFont = nullptr;
    ClearList(attributeNames);
    ClearList(attributeValues);
    // The children are forgotten, not released; the button does not own them.
    children.clear();
    ClearText(pageName);
}

bool CButtonItem::HasAttribute(const char* name) const { return FindAttribute(attributeNames, name) >= 0; }

// Returns null when the name is not in the list.
const char* CButtonItem::GetAttribute(const char* name) const {
    int32_t i = FindAttribute(attributeNames, name);
    return i < 0 ? nullptr : attributeValues.GetAt(i);
}

void CButtonItem::SetAttribute(const char* name, const char* value) {
    SetAttributeIn(attributeNames, attributeValues, name, value);
}

// Marks the character children; the button's own hovered field is not changed here.
void CButtonItem::SetHovered(bool flag) {
    for (CLayoutItem* child : children)
        if (child->GetKind() == kItemChar) static_cast<CCharItem*>(child)->hovered = flag ? 1 : 0;
}

CItemRect CButtonItem::Bounds() {
    // Starts inverted so that the first child sets all four sides. Without children, and with the
    // margins of 2 from Reset, it stays inverted and no point hits it.
    CItemRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (CLayoutItem* child : children) child->AddToBounds(r);
    r.left -= hPlus;
    r.right += hPlus;
    r.top -= vPlus;
    r.bottom += vPlus;
    // With rightIsMax, rightOffset is the right edge itself and replaces children and margin. For
    // children ending at 50, hPlus 2 and rightOffset 100, the edge is 100 with the flag and 152
    // without it.
    if (rightIsMax)
        r.right = rightOffset;
    else
        r.right += rightOffset;
    return r;
}

bool CButtonItem::HitTest(int32_t px, int32_t py) {
    CItemRect r = Bounds();
    return px >= r.left && px < r.right && py >= r.top && py < r.bottom;
}

void CButtonItem::AddToBounds(CItemRect& bounds) {
    CItemRect r = Bounds();
    if (r.left < bounds.left) bounds.left = r.left;
    if (r.top < bounds.top) bounds.top = r.top;
    if (r.right > bounds.right) bounds.right = r.right;
    if (r.bottom > bounds.bottom) bounds.bottom = r.bottom;
}

// ---- table parts ----

void CTableRowItem::Reset() {
    CLayoutItem::Reset();
    hasBorder = hasBackground = 0;
    borderColor = backgroundColor = 0;
}

void CTableCellItem::Reset() {
    CLayoutItem::Reset();
    borderColor = backgroundColor = 0;
    colSpan = rowSpan = 1;
    cellPadding = 0;
    borderStyle = hasBackground = 0;
    heightCopy = 0;
    ClearKeepingRoom(contents, kKeptListEntries);
    // Must follow the base Reset, which sets vAlign to 0.
    vAlign = kAlignMiddle;
}

// ---- fonts ----

CFontItem::CFontItem() { face = "Arial"; }

void CFontItem::Reset() {
    CLayoutItem::Reset();
    color = linkColor = 0;
    // This is the font's own float height, which hides the integer height of the base class.
    height = 8.0f;
    size = 3;
    spaceWidth = oWidth = lineHeight = 0;
    charset = fixedPitch = bold = italic = underline = measured = 0;
    useColors = 1;
    face = "Arial";
}

// The measured widths, the measured flag and useColors are not copied, so the target keeps its
// own.
void CFontItem::CopyFrom(const CFontItem& font) {
    face = font.face;
    size = font.size;
    bold = font.bold;
    italic = font.italic;
    fixedPitch = font.fixedPitch;
    underline = font.underline;
    height = font.height;
    color = font.color;
    linkColor = font.linkColor;
    charset = font.charset;
}

bool CFontItem::IsMultibyte() const { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

int32_t CFontItem::CharacterLength(uint8_t byte) const {
    if (!IsMultibyte()) return 1;
    if (byte >= 0x01 && byte <= 0x7F) return 1;
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    // Reached for 0, for continuation bytes (0x80 to 0xBF) and for bytes that never lead a valid
    // UTF-8 character, so a caller that steps by this length must handle 0.
    return 0;
}

// ---- frames ----

void CGroupBoxItem::Reset() {
    CLayoutItem::Reset();
    rightmost = inset = captionHeight = captionWidth = 0;
    ClearText(caption);
}

void CTabControlItem::Reset() {
    CLayoutItem::Reset();
    rightmost = contentTop = bottom = 0;
    inset = 12;
    tabLeft = tabHeight = tabsHeight = tabGap = 0;
    // -1 stands for no tab, the same value TabAt returns for a miss.
    currentTab = hotTab = -1;
    tabRows = 1;
    color = backgroundColor = 0;
    hasBackground = reparse = 0;
    ClearText(name);
    ClearList(captions);
    ClearList(clickScripts);
    ClearList(imageNames);
    ClearList(countTexts);
    tabWidths.clear();
    tabRects.clear();
    tabRowOf.clear();
    object = nullptr;
    script = nullptr;
}

// The index in tabRects is the tab number; where rectangles overlap, the lower index wins.
int32_t CTabControlItem::TabAt(int32_t px, int32_t py) const {
    for (size_t i = 0; i < tabRects.size(); i++) {
        const CItemRect& r = tabRects[i];
        if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) return static_cast<int32_t>(i);
    }
    return -1;
}

CRectangleItem::~CRectangleItem() { ReleaseReference(object); }

void CRectangleItem::Reset() {
    CLayoutItem::Reset();
    color = frameColor = 0;
    ReleaseReference(object);
    object = nullptr;
    // SetFrameColor sets this flag, so a frame colour of 0 still differs from having no frame.
    hasFrame = 0;
}

void CRectangleItem::SetObject(CUnit* unit) {
    // Added before the release, so that setting the same object again keeps it alive.
    AddReference(unit);
    ReleaseReference(object);
    object = unit;
}

void CProgressItem::Reset() {
    CLayoutItem::Reset();
    ClearText(name);
    color = 0;
    // The page is a plain pointer without a counted reference, so nothing is released.
    page = nullptr;
    fraction = 0;
}
