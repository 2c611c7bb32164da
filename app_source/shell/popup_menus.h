// The open popup menus and drop-down lists: pages shown in borderless popup windows beside their
// opener. Three lists keep track of them: the open menus, the open sub-menus and the menus hidden by a
// click elsewhere, which are destroyed once that click has been handled (so that its handler can still
// tell it closed a menu, and a drop-down's button does not reopen the list it just closed).
#pragma once

#include <cstdint>

#include "platform/rect.h"
#include "platform/window.h"

// Lists a menu window as open (the menu opener appends it; a null handle is passed over).
void AddOpenPopupMenu(CPlatformWindow* window);
void AddOpenSubMenu(CPlatformWindow* window);
// A menu window that is being destroyed leaves the lists.
void ForgetPopupMenu(CPlatformWindow* window);

// Hide every open menu (sub-menu), last opened first, onto the hidden list.
void HidePopupMenus();
void HideSubMenus();
// Destroys the hidden menus, first hidden first.
void DestroyHiddenPopups();
// Destroys every open menu, then every sub-menu, then the hidden ones.
void CloseAllPopups();
bool IsOpenPopupMenu(const CPlatformWindow* window);
bool IsOpenSubMenu(const CPlatformWindow* window);
bool IsHiddenPopup(const CPlatformWindow* window);

// The screen box of a menu of the preferred size w wanted at p (screen), whose opener's other edge is
// at screen x q (equal to p's x when the opener gave one position only), kept within the work area's
// right and bottom edges and at or right of and below screen 0: too wide, it opens leftwards from q
// (or ends at the right edge when there is no other edge); too tall, it moves up and is cut to the
// work area. heightFor gives the preferred height for a width.
CWindowBox PlacePopupMenu(const CRect& workArea, int32_t px, int32_t py, int32_t qx, bool oneEdge, int32_t w,
                          int32_t (*heightFor)(int32_t width, void* user), void* user);
