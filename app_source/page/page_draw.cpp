// Page drawing, the outer passes: background, the states of bound buttons, colours of text runs,
// tables and tab strips, button highlights and frames, and the finish (border, invalidation). The
// items themselves are drawn by page_draw_items.cpp.

#include "page/page_draw.h"

#include <algorithm>
#include <cstring>

#include "core/registry.h"
#include "elements/scrollbar.h"
#include "orvo_core_error/orvo_core_error.h"
#include "page/fields/text_field.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/page_draw_internal.h"
#include "page/page_draw_support.h"
#include "page/vector_frames.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "values/value_units.h"
#include "vector/gradient.h"

using namespace page_draw;

namespace {

// Draws a laid-out page in ordered passes over page->items and page->buttons, with clip, flags and
// scroll offset carried in a DrawPass. RenderPageCanvas gives the canvas device context to
// DrawPage, which paints the background, settles button states and text colours, paints tables and
// highlights, has DrawItems paint the contents and then adds the button frames. The order matters,
// because later passes paint over earlier ones and read states and colours they set. The hooks,
// the scroll request and the page being drawn into another canvas are globals shared by all pages.
// Progress-only and inputs-only draws skip the table and button passes and the finish.
PageDrawHooks g_hooks;
// One request for the whole program, not one per page: the next full draw of a page that is not
// plain text uses it up.
bool g_scrollToSelection = false;
CHTML* g_drawnIntoCanvas = nullptr;

}  // namespace

void SetPageDrawHooks(const PageDrawHooks& hooks) { g_hooks = hooks; }
const PageDrawHooks& GetPageDrawHooks() { return g_hooks; }

bool PageHasBackground(CHTML* page) {
    // The cast is tried first, so the hook is not asked about text fields. A field goes without
    // background only while it is the page in g_drawnIntoCanvas and ShowsBackground() is false.
    if (auto* field = dynamic_cast<CTextFieldBase*>(page))
        return page != g_drawnIntoCanvas || field->ShowsBackground();
    return g_hooks.hasBackground != nullptr ? g_hooks.hasBackground(page) : true;
}

CHTML* PageDrawnIntoCanvas() { return g_drawnIntoCanvas; }

void SetPageDrawnIntoCanvas(CHTML* page) { g_drawnIntoCanvas = page; }

void SetScrollToSelectionPending(bool pending) { g_scrollToSelection = pending; }
bool IsScrollToSelectionPending() { return g_scrollToSelection; }

bool HasPlayingPicture(CHTML* page) {
    // No unit of this program answers the playable test yet; pictures are drawn as still images.
    (void)page;
    return false;
}

namespace page_draw {

bool Inside(const DrawPass& pass, const CLayoutItem* item) {
    // Item positions are page coordinates and the clip is in canvas pixels, so the scroll offset
    // comes off before the two are compared.
    CRect r{item->x - pass.scrollX, item->y - pass.scrollY, item->x - pass.scrollX + item->width,
            item->y - pass.scrollY + item->height};
    // The comparisons include the edges: with clip.left 100, an item whose right side is at 100
    // still counts as inside.
    return r.left <= pass.clip.right && r.right >= pass.clip.left && r.top <= pass.clip.bottom &&
           r.bottom >= pass.clip.top;
}

CRect CanvasRect(const DrawPass& pass, const CLayoutItem* item) {
    return CRect{item->x - pass.scrollX, item->y - pass.scrollY, item->x - pass.scrollX + item->width,
                 item->y - pass.scrollY + item->height};
}

CUnit* EvaluateQuiet(CHTML* page, const char* text, CObject* object) {
    // The push and the pop must stay paired. A return between them would leave error reports off
    // for later evaluations.
    PushErrorsEnabled(false);
    CUnit* value = page->EvaluateWith(text, object);
    PopErrorsEnabled();
    return value;
}

// A name the page script does not know reads as null here, so null counts as undefined too.
bool IsUndefinedValue(CUnit* value) {
    return value == nullptr || value->GetTypeId() == kTypeUndefined || value->GetTypeId() == kTypeNull;
}

}  // namespace page_draw

namespace {

// Expressions of a button run against its own object when it has one, else against the object
// bound to the page.
CObject* ButtonObject(CHTML* page, CButtonItem* b) { return b->object != nullptr ? b->object : page->boundObject; }

// A button covers its children grown by its margins; one without children covers nothing.
bool ButtonRect(const DrawPass& pass, CButtonItem* b, CRect& out) {
    // The two early returns leave out unset, so callers may use it only after a true result. The
    // rectangle is in canvas pixels, and touching the clip counts as in Inside.
    if (b->children.empty()) return false;
    CItemRect r = b->Bounds();
    if (r.left > r.right || r.top > r.bottom) return false;
    out = CRect{r.left - pass.scrollX, r.top - pass.scrollY, r.right - pass.scrollX, r.bottom - pass.scrollY};
    return out.left <= pass.clip.right && out.right >= pass.clip.left && out.top <= pass.clip.bottom &&
           out.bottom >= pass.clip.top;
}

// Step 2: the button of the object selected in the editor is scrolled into view.
void ScrollToSelection(CHTML* page) {
    bool pending = g_scrollToSelection;
    // The request is cleared before anything is tested, so it is tried once even when the hook is
    // missing or no button matches.
    g_scrollToSelection = false;
    if (!pending || g_hooks.isSelectedObject == nullptr) return;
    for (CLayoutItem* item : page->buttons) {
        auto* b = static_cast<CButtonItem*>(item);
        const char* expression = b->visible ? b->GetAttribute("scrollSelect") : nullptr;
        if (expression == nullptr) continue;
        CUnit* value = page->EvaluateWith(expression, ButtonObject(page, b));
        if (value == nullptr || !g_hooks.isSelectedObject(value)) continue;
        CItemRect r = b->Bounds();
        // A button without children or with an empty area has no place to scroll to, even when its
        // object is the selected one.
        if (b->children.empty() || r.right <= r.left || r.bottom <= r.top) continue;
        CScrollbar* bars = page->GetScrollbar();
        if (bars == nullptr) continue;
        // The position is read again for each match, since an earlier match may have moved it.
        // With scroll 100 and height 200, a button at 50 to 80 scrolls to 50, and one at 320 to
        // 350 scrolls to 150, which puts its bottom on the lower edge.
        int32_t scroll = page->GetScrollY(), height = page->CanvasHeight();
        if (r.top < scroll) bars->SetPosY(r.top);
        else if (r.bottom > scroll + height) bars->SetPosY(r.bottom - height);
    }
}

// Step 4: the background colour, picture and gradient.
void DrawBackground(CHTML* page, const DrawPass& pass) {
    uint32_t colour = (page->pageFlags & kPageSourceView) ? 0xE0E0E0 : page->background;
    // Partial draws paint over what the canvas already holds. Filling the background here would
    // wipe the items they do not draw again.
    if (pass.flags & (kPageDrawProgressOnly | kPageDrawInputsOnly)) return;
    if (!PageHasBackground(page)) return;
    Fill(pass.dc, pass.clip, colour);
    // Mode 2 skips the picture altogether. Below, mode 1 tiles it and mode 3 stretches it; with
    // another mode the colour alone shows.
    if (page->backgroundImage.length > 0 && page->backgroundMode != 2) {
        CUnit* picture = LoadCachedPageUnit(page, page->backgroundImage.data);
        CBitmap* bitmap = AsBitmap(picture);
        if (bitmap != nullptr && bitmap->EnsureLoaded(true)) {
            if (page->backgroundMode == 1) {
                // Tiled over the page: whole tiles from the page origin, moved by the scroll offset.
                int32_t w = bitmap->CanvasWidth(), h = bitmap->CanvasHeight();
                // A zero width or height would divide by zero in the remainders and keep the loops
                // from advancing.
                if (w > 0 && h > 0) {
                    // The first tile starts at or left of the canvas edge. With scrollX 130 and w
                    // 50 the remainder is 30, so x0 is -30 and tiles follow at 20, 70 and so on.
                    // DrawPicture takes page coordinates, hence the scroll offset is added back:
                    // the first tile is passed as 100.
                    int32_t x0 = -(pass.scrollX % w), y0 = -(pass.scrollY % h);
                    for (int32_t y = y0; y < pass.clip.bottom; y += h)
                        for (int32_t x = x0; x < pass.clip.right; x += w)
                            DrawPicture(page, bitmap, x + pass.scrollX, y + pass.scrollY, pass.clip);
                }
            } else if (page->backgroundMode == 3) {
                // The larger of scroll limit and canvas size is taken, so the picture still fills
                // the canvas when the page is smaller than it.
                int32_t w = std::max(page->scrollLimitX, page->CanvasWidth());
                int32_t h = std::max(page->scrollLimitY, page->CanvasHeight());
                bitmap->DrawStretchedOver(page, CRect{0, 0, w, h}, pass.clip);
            }
        }
        // A unit that was loaded goes back to the cache even if it is no bitmap or could not be
        // drawn, so this stands outside the bitmap test.
        if (picture != nullptr) page->ReturnUnitToCache(picture);
    }
    // The gradient comes last and so lies over both colour and picture. The hook may answer with a
    // gradient or with an image, and the two are drawn by different calls.
    if (g_hooks.gradient != nullptr) {
        CUnit* gradient = g_hooks.gradient(page, 0);
        if (gradient != nullptr && gradient->IsObject() && gradient->IsGradient())
            static_cast<CGradient*>(gradient)->DrawIntoCanvas(page->GetBitmapData(), &pass.clip);
        else if (auto* image = dynamic_cast<CImage*>(gradient))
            image->DrawIntoCanvas(page, &pass.clip, 0, 0, 0);
    }
}

// The value must not be null; callers test it first. A null text on either side compares as an
// empty one, and case matters.
bool TextEquals(CUnit* value, const char* text) {
    const char* shown = value->AsText(nullptr);
    return std::strcmp(shown != nullptr ? shown : "", text != nullptr ? text : "") == 0;
}

// Step 5: states of check and radio buttons bound to values.
void BindButtonState(CHTML* page, CButtonItem* b) {
    const char* value = b->GetAttribute("value");
    const char* registry = b->GetAttribute("registry");
    const char* name = b->GetAttribute("name");
    CObject* object = ButtonObject(page, b);
    // Sets b->state, which ButtonHighlights and ButtonFrames turn into looks: 1 raised, 2 pressed,
    // 0 without frame, 10 and 11 raised and pressed with a highlight. Kinds not listed keep the
    // state they have.
    switch (b->controlKind) {
        case 6: {
            // For this kind the value attribute is needed: it is compared with the registry text
            // or the named value, or is itself the expression when neither attribute is given.
            if (value == nullptr) return;
            bool checked;
            if (registry != nullptr) {
                const char* stored = GetRegistryString("Windows", nullptr, registry, nullptr);
                // The registry text is compared without regard to case, unlike the named value
                // below, which goes through TextEquals. A missing entry counts as unchecked.
                checked = stored != nullptr && CompareNoCase(stored, value) == 0;
            } else if (name != nullptr) {
                CUnit* v = EvaluateQuiet(page, name, object);
                checked = !IsUndefinedValue(v) && TextEquals(v, value);
            } else {
                CUnit* v = EvaluateQuiet(page, value, object);
                checked = v != nullptr && v->AsBoolean(nullptr);
            }
            if (checked) {
                b->state = 11;
                // useColors is the flag ColourPass and DrawItems test before they take over a
                // font's settings. It is set here because both run after this step.
                if (b->hoverFont != nullptr) b->hoverFont->useColors = 1;
            } else {
                if (b->hoverFont != nullptr) b->hoverFont->useColors = 0;
                // State 10 is left alone, so an unchecked button keeps its highlight through a
                // redraw. Any other state, such as 11 from an earlier check, falls back to 1.
                if (b->state != 10) b->state = 1;
            }
            return;
        }
        case 7:
            // The registry number is applied first and the named value second, so a defined name
            // wins when both attributes are present. Off is 1 here, which still gets a raised
            // frame.
            if (registry != nullptr) b->state = GetRegistryNumber("Windows", nullptr, registry, 0) != 0 ? 2 : 1;
            if (name != nullptr) {
                CUnit* v = EvaluateQuiet(page, name, object);
                if (!IsUndefinedValue(v)) b->state = v->AsBoolean(nullptr) ? 2 : 1;
            }
            return;
        case 8:
            // Off is 0, so the button has no frame until its value is true. An undefined value
            // leaves the state as it was.
            if (name != nullptr) {
                CUnit* v = EvaluateQuiet(page, name, object);
                if (!IsUndefinedValue(v)) b->state = v->AsBoolean(nullptr) ? 2 : 0;
            }
            return;
        case 9:
            if (value == nullptr) return;
            // With a name, the button is on when the named value reads the same as the value
            // attribute. Without one, the attribute is evaluated as a condition, and a null result
            // means off.
            if (name != nullptr) {
                CUnit* v = EvaluateQuiet(page, name, object);
                if (!IsUndefinedValue(v)) b->state = TextEquals(v, value) ? 2 : 0;
            } else {
                CUnit* v = EvaluateQuiet(page, value, object);
                b->state = v != nullptr && v->AsBoolean(nullptr) ? 2 : 0;
            }
            return;
        default: return;
    }
}

void ButtonStates(CHTML* page, const DrawPass& pass) {
    for (CLayoutItem* item : page->buttons) {
        auto* b = static_cast<CButtonItem*>(item);
        CRect r;
        if (!b->visible || !ButtonRect(pass, b, r)) continue;
        // The fill stays one pixel inside the rectangle. Tables painted later can cover it, and
        // ButtonHighlights repeats it for buttons of style 1.
        if (b->hasBackground) Fill(pass.dc, Shrink(r, 1), b->backgroundColor);
        BindButtonState(page, b);
    }
}

// Step 6: text runs, bullets and tab controls take the colour of the font change before them.
void ColourPass(CHTML* page) {
    uint32_t color = page->baseFont.color, linkColor = page->baseFont.linkColor;
    bool samp = false;
    for (CLayoutItem* item : page->items) {
        int32_t kind = item->GetKind();
        if (kind == kItemFont) {
            auto* f = static_cast<CFontItem*>(item);
            // A font change with useColors off leaves the running colours as they are, so the text
            // after it keeps the earlier ones.
            if (f->useColors) color = f->color, linkColor = f->linkColor;
        } else if (kind == kItemSampStart) {
            samp = true;
        } else if (kind == kItemSampEnd) {
            samp = false;
        } else if ((kind == kItemChar || kind == kItemPicture) && !samp) {
            item->SetColor(item->IsHovered() ? linkColor : color);
        } else if (kind == kItemTabControl) {
            item->SetColor(item->IsHovered() ? linkColor : color);
        }
    }
}

// Styles 5 and 6 draw two rings, the second one pixel inside the first, which gives a groove or a
// ridge. A style not listed draws no frame.
void TableFrame(CDeviceContext* dc, const CRect& r, int32_t style, uint32_t borderColor) {
    switch (style) {
        case 2: Frame(dc, r, borderColor); break;
        case 3: RaisedEdge(dc, r); break;
        case 4: SunkenEdge(dc, r); break;
        case 5: SunkenRing(dc, r); RaisedRing(dc, Shrink(r, 1)); break;
        case 6: RaisedRing(dc, r); SunkenRing(dc, Shrink(r, 1)); break;
        default: break;
    }
}

// Step 7: table, row and cell frames and the frames of tab strips.
void TablesAndTabs(CHTML* page, const DrawPass& pass) {
    std::vector<CLayoutItem*>& items = page->items;
    for (size_t i = 0; i < items.size(); i++) {
        CLayoutItem* item = items[i];
        int32_t kind = item->GetKind();
        if (kind == kItemTabPage) {
            // A page met here follows the current one, as SkipToCurrentPage has already passed
            // that. The index moves to the end of the control and the loop then steps past it.
            i = SkipTabPage(items, i);
            continue;
        }
        if (kind == kItemTabControl) {
            // The strip, then the tables of the current page only (the page items come in step 9).
            auto* control = static_cast<CTabControlItem*>(item);
            // Drawing the frames works out currentTab on the way. A control outside the clip still
            // needs it, because the skip below depends on it and the tables of its page may meet
            // the clip.
            if (Inside(pass, item)) DrawTabFrames(page, pass, control);
            else ComputeCurrentTab(page, control);
            if (control->currentTab >= 0) i = SkipToCurrentPage(items, i, control->currentTab);
            continue;
        }
        if (!Inside(pass, item)) continue;
        CRect r = CanvasRect(pass, item);
        if (kind == kItemTable) {
            auto* t = static_cast<CTableItem*>(item);
            // The background is filled before the frame is drawn. It stays two pixels inside for
            // the raised and sunken edges and one pixel inside otherwise.
            if (t->hasBackground)
                Fill(pass.dc, Shrink(r, t->borderStyle == 3 || t->borderStyle == 4 ? 2 : 1), t->backgroundColor);
            TableFrame(pass.dc, r, t->borderStyle, t->borderColor);
        } else if (kind == kItemRow) {
            auto* row = static_cast<CTableRowItem*>(item);
            if (row->hasBackground) Fill(pass.dc, r, row->backgroundColor);
            if (row->hasBorder) Frame(pass.dc, r, row->borderColor);
        } else if (kind == kItemCell) {
            auto* c = static_cast<CTableCellItem*>(item);
            if (c->hasBackground) Fill(pass.dc, r, c->backgroundColor);
            TableFrame(pass.dc, r, c->borderStyle, c->borderColor);
        }
    }
}

// Step 8: highlights under buttons.
void ButtonHighlights(CHTML* page, const DrawPass& pass) {
    for (CLayoutItem* item : page->buttons) {
        auto* b = static_cast<CButtonItem*>(item);
        CRect r;
        if (!b->visible || !ButtonRect(pass, b, r)) continue;
        // This runs after TablesAndTabs, so the fill covers table and cell backgrounds that were
        // painted over the earlier one.
        if (b->style == 1 && b->hasBackground) Fill(pass.dc, Shrink(r, 1), b->backgroundColor);
        // Only the looks that lie under the contents are drawn here. States 12 to 14 are finished
        // with fill and frame, as ButtonFrames has no case for them.
        switch (b->state) {
            case 10: if (b->flat == 0) DrawHoverHighlight(page, r, pass.clip); break;
            case 11: if (b->flat == 0) DrawPressedHighlight(page, r, pass.clip); break;
            case 12: Fill(pass.dc, r, 0xF8F8F8); Frame(pass.dc, r, 0xB4B4B4); break;
            case 13: Fill(pass.dc, r, 0x969696); Frame(pass.dc, r, 0x000000); break;
            case 14: Fill(pass.dc, r, 0xC8C8C8); Frame(pass.dc, r, 0x000000); break;
            default: break;
        }
    }
}

void MoveChildPictures(CButtonItem* b) {
    for (CLayoutItem* child : b->children) {
        int32_t kind = child->GetKind();
        if (kind == kItemImage || kind == kItemPicture) {
            child->x += 1;
            child->y += 1;
        }
    }
}

// Step 10: frames by button state.
void ButtonFrames(CHTML* page, const DrawPass& pass) {
    for (CLayoutItem* item : page->buttons) {
        auto* b = static_cast<CButtonItem*>(item);
        CRect r;
        if (!b->visible || !ButtonRect(pass, b, r)) continue;
        const char* onDraw = b->GetAttribute("onDraw");
        if (onDraw != nullptr) {
            // The script finds its button through page->currentItem. The former item is put back
            // afterwards, so the setting does not outlast the script.
            CLayoutItem* saved = page->currentItem;
            page->currentItem = b;
            page->EvaluateWith(onDraw, ButtonObject(page, b));
            page->currentItem = saved;
        }
        // An option button of a dropdown shows whether its value is the list's current one. State
        // 4 inverts it in the switch below and state 0 leaves it plain, replacing the state it
        // had.
        if (b->HasAttribute("optionDraw") && b->owner != nullptr && b->owner->GetKind() == kItemDropdown) {
            auto* list = static_cast<CDropdownItem*>(b->owner);
            bool selected = false;
            for (size_t k = 0; k < list->options.size(); k++)
                if (list->options[k] == b) {
                    const char* v = list->optionValues.GetAt(static_cast<int32_t>(k));
                    selected = v != nullptr && list->currentValue == v;
                }
            b->state = selected ? 4 : 0;
        }
        switch (b->state) {
            case 1: case 10:
                // The frame depends on flat: 0 is drawn on the rectangle itself, while the other
                // two use a negative shrink and so lie outside it. With flat 1, sides at 10 and 50
                // become 8 and 52.
                if (b->flat == 0) DrawRaisedButtonFrame(page, r, pass.clip);
                else if (b->flat == 1) RaisedEdge(pass.dc, Shrink(r, -2));
                else RaisedRing(pass.dc, Shrink(r, -1));
                break;
            case 2: case 11:
                // The contents are moved before the frame is drawn, so the frame itself stays in
                // place.
                ShiftContent(pass.dc, r);
                if (b->flat == 0) DrawPressedButtonFrame(page, r, pass.clip);
                else if (b->flat == 1) PanelFrame(pass.dc, Shrink(r, -2));
                else SunkenRing(pass.dc, Shrink(r, -1));
                MoveChildPictures(b);
                break;
            case 3:
                ShiftContent(pass.dc, Shrink(r, -1));
                MoveChildPictures(b);
                break;
            // Inverting works on pixels already in the canvas, which is one reason this pass must
            // follow DrawItems.
            case 4: InvertRect(pass.dc, r); break;
            case 5: FocusRect(pass.dc, r); break;
            default: break;
        }
    }
}

}  // namespace

void DrawPage(CHTML* page, CDeviceContext* dc, const CRect& clip, uint32_t flags) {
    if (page->pageFlags & kPagePlainText) {
        DrawPlainText(page, flags);
        return;
    }
    DrawPass pass;
    pass.dc = dc;
    pass.clip = clip;
    pass.flags = flags;
    const bool full = (flags & (kPageDrawProgressOnly | kPageDrawInputsOnly)) == 0;
    // 1. Set-up.
    int savedMode = dc->SetBkMode(kBkTransparent);
    // Text needs a transparent background mode so that it does not paint boxes over what lies
    // below. The former mode and font are kept and put back in the finish.
    CFont* savedFont = dc->SelectFont(PageFont("Courier", 10, kWeightNormal, false, 0));
    page->UpdateScrollbars();
    if (full) ScrollToSelection(page);
    else if (g_scrollToSelection && (flags & (kPageDrawProgressOnly | kPageDrawInputsOnly)) == 0) g_scrollToSelection = false;
    // The offsets are read after ScrollToSelection, which may move the scrollbar. Read earlier,
    // the whole pass would be drawn at the old position.
    pass.scrollX = page->GetScrollX();
    pass.scrollY = page->GetScrollY();
    // 3. The page's own drawing script.
    const char* onDraw = page->pageItem.GetAttribute("onDraw");
    if (onDraw != nullptr) page->Evaluate(onDraw);
    DrawBackground(page, pass);
    // Must come before ColourPass, which depends on the useColors flags set here, and before the
    // passes that draw by state.
    if (full) ButtonStates(page, pass);
    ColourPass(page);
    if (full) {
        TablesAndTabs(page, pass);
        ButtonHighlights(page, pass);
    }
    DrawItems(page, pass);
    if (full) ButtonFrames(page, pass);
    // 11. Finish.
    dc->SelectFont(savedFont);
    dc->SetBkMode(savedMode);
    if (full) {
        const PageDrawHooks& hooks = g_hooks;
        // A redraw has painted over the caret and the selection, so the caret's drawn flag is
        // cleared and the selection is drawn again. Either hook may be null.
        if (hooks.clearCaretDrawn != nullptr) hooks.clearCaretDrawn(page);
        if (hooks.redrawSelection != nullptr) hooks.redrawSelection(page);
        page->UpdateScrollbars();
        DrawTextBoxBorder(page, dc, clip);
        PaintPageScrollbars(page, dc, clip);
        // Just the full draw invalidates the whole canvas; in an inputs-only draw the embedded
        // inputs invalidate their own areas.
        if (!(flags & kPageDrawNoInvalidate))
            page->InvalidateCanvasRect(CRect{0, 0, page->CanvasWidth(), page->CanvasHeight()}, flags & kPageDrawRenderNow);
    }
    page->parseState = 3;
}

void RenderPageCanvas(CHTML* page, uint32_t flags) {
    CBitmapData* data = page->GetBitmapData();
    // Without canvas data or a device context nothing is drawn and parseState stays as it is.
    if (data == nullptr || data->memoryDc == nullptr) return;
    DrawPage(page, data->memoryDc.get(), CRect{0, 0, page->CanvasWidth(), page->CanvasHeight()}, flags);
}
