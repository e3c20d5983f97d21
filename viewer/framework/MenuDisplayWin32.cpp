/*
 * Builds the menus the framework actually shows. copyMenu makes a new popup from a source menu,
 * recursing into submenus, and can keep only the short form chosen by shortMenuItems from
 * menuUsage(). When the short form leaves something out, it adds an owner-drawn expand entry at
 * the end. Text items in a menu that has any pictured command are tagged through their item data
 * and given HBMMENU_CALLBACK. The window that owns the menu must pass WM_MEASUREITEM and
 * WM_DRAWITEM to answerMenuItemMessage, which measures and draws those tagged items from
 * CommandImages. The same menus also feed the command catalog, and command string resources are
 * split into a prompt and a tooltip.
 */
#include "viewer/framework/MenuDisplay.h"

#include <commctrl.h>

#include <algorithm>

#include "viewer/framework/Toolbar.h"
#include "viewer/framework/Window.h"

namespace fw {

namespace {

// Item data that marks the items whose drawing the framework answers.
constexpr ULONG_PTR pictureTag = 0x50474D31;
// Marks the owner-drawn expand entry. Answers also check the item's id against expandMenuId.
constexpr ULONG_PTR expandTag = 0x50474D32;
// Marks a text item with no picture of its own in a menu that has pictures. It gets an empty
// column so its text lines up with the others.
constexpr ULONG_PTR blankTag = 0x50474D33;
// The size answered for the expand entry in WM_MEASUREITEM.
constexpr int expandWidth = 30;
constexpr int expandHeight = 12;

// Reads each item's kind, its id and, for submenus, its children recursively. An item whose info
// can't be read still gets a default entry, so the result keeps one entry per menu position. The
// shown flags in copyMenu are indexed by those positions.
std::vector<MenuItemInfo> describe(HMENU menu) {
  std::vector<MenuItemInfo> items;
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
    MenuItemInfo info;
    if (GetMenuItemInfoA(menu, (UINT)i, TRUE, &mi)) {
      if (mi.fType & MFT_SEPARATOR) {
        info.kind = MenuItemInfo::Kind::separator;
      } else if (mi.hSubMenu) {
        info.kind = MenuItemInfo::Kind::submenu;
        info.children = describe(mi.hSubMenu);
      } else {
        info.id = mi.wID;
      }
    }
    items.push_back(std::move(info));
  }
  return items;
}

// True only for a plain command item with no bitmap of its own, not a submenu, whose id has an
// image index of 0 or more.
bool hasPicture(const MENUITEMINFOA& mi) {
  return !(mi.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) && !mi.hSubMenu && !mi.hbmpItem &&
         CommandImages::instance().imageOf(mi.wID) >= 0;
}

// In a menu with pictures every text item gets the picture column, an
// empty one where it has no picture: the system measures an item without
// one narrower than it draws it (its text over its keys' column).
bool givePicture(MENUITEMINFOA& mi, bool menuHasPictures) {
  // On false the item is left untouched. addMenuPictures writes the item back only when this
  // returns true.
  if (!menuHasPictures || (mi.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) || mi.hbmpItem) return false;
  mi.dwItemData = hasPicture(mi) ? pictureTag : blankTag;
  mi.fMask |= MIIM_BITMAP | MIIM_DATA;
  // With HBMMENU_CALLBACK, the system asks the owner window to measure and draw the bitmap,
  // passing the dwItemData tag set above.
  mi.hbmpItem = HBMMENU_CALLBACK;
  return true;
}

// path holds the positions in the source menus leading to src. Each created popup is recorded in
// paths under that path. Positions are source positions, not positions in the copy.
HMENU copyMenu(HMENU src, bool shortForm, std::map<HMENU, std::vector<int>>* paths, const std::vector<int>& path) {
  HMENU out = CreatePopupMenu();
  if (!out) return nullptr;
  std::vector<MenuItemInfo> infos = describe(src);
  std::vector<bool> shown(infos.size(), true);
  bool hidden = false;
  // Without the short form every item is shown and hidden stays false, so no expand entry is
  // added.
  if (shortForm) shown = shortMenuItems(infos, menuUsage(), &hidden);
  bool pictures = false;
  // The picture column is decided only from the items actually shown. A short form with no
  // pictured command gets no column.
  for (size_t i = 0; i < infos.size(); ++i)
    if (shown[i] && infos[i].kind == MenuItemInfo::Kind::command && CommandImages::instance().imageOf(infos[i].id) >= 0)
      pictures = true;
  UINT at = 0;
  for (size_t i = 0; i < infos.size(); ++i) {
    if (!shown[i]) continue;
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_BITMAP | MIIM_DATA | MIIM_CHECKMARKS | MIIM_STRING;
    // Two calls are made: the first, with no buffer, reports the text length in cch (without the
    // terminator); the second fills a buffer one larger. For example, "Open" gives cch 4, then a
    // 5-byte buffer.
    mi.dwTypeData = nullptr;
    if (!GetMenuItemInfoA(src, (UINT)i, TRUE, &mi)) continue;
    std::string text;
    if (mi.cch > 0) {
      text.assign((size_t)mi.cch + 1, '\0');
      mi.dwTypeData = &text[0];
      mi.cch += 1;
      GetMenuItemInfoA(src, (UINT)i, TRUE, &mi);
    }
    if (mi.hSubMenu) {
      std::vector<int> inner = path;
      inner.push_back((int)i);
      // The copy replaces the source submenu. For path {2} and item 1, the submenu's path becomes
      // {2,1}.
      mi.hSubMenu = copyMenu(mi.hSubMenu, shortForm, paths, inner);
    }
    mi.fMask |= MIIM_STRING;
    // An item without text gets the empty string.
    mi.dwTypeData = text.empty() ? const_cast<char*>("") : &text[0];
    // Separators must not be given a string.
    if (mi.fType & MFT_SEPARATOR) mi.fMask &= ~MIIM_STRING;
    givePicture(mi, pictures);
    // at counts only inserted items, so the copy has no gaps where items were hidden.
    InsertMenuItemA(out, at++, TRUE, &mi);
  }
  if (hidden) {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA;
    mi.fType = MFT_OWNERDRAW;
    mi.wID = expandMenuId;
    mi.dwItemData = expandTag;
    InsertMenuItemA(out, at++, TRUE, &mi);
  }
  // The top-level copy is recorded under the empty path.
  if (paths) (*paths)[out] = path;
  return out;
}

void drawPicture(const DRAWITEMSTRUCT& d) {
  int image = CommandImages::instance().imageOf(d.itemID);
  HIMAGELIST list = CommandImages::instance().list();
  if (image < 0 || !list) return;
  // Centres the 16x16 image in the item rectangle. For left 0 and right 20, x is 10 - 8 = 2.
  int x = (d.rcItem.left + d.rcItem.right) / 2 - 8, y = (d.rcItem.top + d.rcItem.bottom) / 2 - 8;
  if (d.itemState & (ODS_GRAYED | ODS_DISABLED)) {
    // Embossed in the system's grey, as disabled pictures are drawn.
    HICON icon = ImageList_GetIcon(list, image, ILD_TRANSPARENT);
    if (icon) {
      DrawStateA(d.hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, 16, 16, DST_ICON | DSS_DISABLED);
      // ImageList_GetIcon returns a new icon, which is destroyed after drawing.
      DestroyIcon(icon);
    }
    return;
  }
  ImageList_Draw(list, image, d.hDC, x, y, ILD_TRANSPARENT);
}

void drawExpand(const DRAWITEMSTRUCT& d) {
  bool selected = (d.itemState & ODS_SELECTED) != 0;
  FillRect(d.hDC, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  // Two downward chevrons, one above the other, in the middle.
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  HGDIOBJ old = SelectObject(d.hDC, pen);
  int cx = (d.rcItem.left + d.rcItem.right) / 2, cy = (d.rcItem.top + d.rcItem.bottom) / 2 - 3;
  // Each chevron is drawn twice, one row apart, for a two-pixel stroke. The second chevron sits 4
  // pixels lower.
  for (int chevron = 0; chevron < 2; ++chevron)
    for (int row = 0; row < 2; ++row) {
      int y = cy + chevron * 4 + row;
      MoveToEx(d.hDC, cx - 3, y, nullptr);
      LineTo(d.hDC, cx, y + 3);
      LineTo(d.hDC, cx + 4, y - 1);
    }
  // The old pen is put back before the new one is deleted.
  SelectObject(d.hDC, old);
  DeleteObject(pen);
}

}  // namespace

MenuUsage& menuUsage() {
  // A function-local static, created on first call and shared by every short-form copy.
  static MenuUsage usage;
  return usage;
}

void addMenuPictures(HMENU popup, bool submenus) {
  // A null popup counts as an empty menu.
  int n = popup ? GetMenuItemCount(popup) : 0;
  // The first pass collects every item and recurses; the second pass writes. The column decision
  // needs the whole menu before any item is changed.
  std::vector<MENUITEMINFOA> items((size_t)std::max(n, 0));
  bool pictures = false;
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA& mi = items[(size_t)i];
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_BITMAP;
    // An unreadable item is treated as a separator, so givePicture skips it.
    if (!GetMenuItemInfoA(popup, (UINT)i, TRUE, &mi)) mi.fType = MFT_SEPARATOR;
    if (hasPicture(mi)) pictures = true;
    if (mi.hSubMenu && submenus) addMenuPictures(mi.hSubMenu, true);
  }
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA mi = items[(size_t)i];
    // Cleared so that SetMenuItemInfoA writes only the bitmap and data bits givePicture adds.
    mi.fMask = 0;
    if (givePicture(mi, pictures)) SetMenuItemInfoA(popup, (UINT)i, TRUE, &mi);
  }
}

HMENU copyMenuForDisplay(HMENU popup, bool shortForm, std::map<HMENU, std::vector<int>>* paths) {
  return copyMenu(popup, shortForm, paths, {});
}

bool answerMenuItemMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
  if (msg == WM_MEASUREITEM) {
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (!m || m->CtlType != ODT_MENU) return false;
    // Matching both the tag and the id keeps other owner-drawn items from being answered here.
    if (m->itemData == expandTag && m->itemID == expandMenuId) {
      m->itemWidth = expandWidth;
      m->itemHeight = expandHeight;
    } else if (m->itemData == pictureTag || m->itemData == blankTag) {
      // Pictured and blank items measure alike, so every text item's column has the same width.
      m->itemWidth = 16;
      m->itemHeight = 16;
    } else {
      return false;
    }
    result = TRUE;
    return true;
  }
  if (msg == WM_DRAWITEM) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (!d || d->CtlType != ODT_MENU) return false;
    if (d->itemData == expandTag && d->itemID == expandMenuId)
      drawExpand(*d);
    else if (d->itemData == pictureTag)
      drawPicture(*d);
    else if (d->itemData != blankTag)
      return false;
    result = TRUE;
    return true;
  }
  return false;
}

namespace {
// Recurses into submenus while keeping the top menu's name. It skips id 0 (separators) and -1.
void catalogItems(CommandCatalog& catalog, const std::string& top, HMENU menu) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      catalogItems(catalog, top, sub);
      continue;
    }
    UINT id = GetMenuItemID(menu, i);
    if (id == 0 || id == (UINT)-1) continue;
    char text[256] = "";
    // Texts longer than 255 characters are cut off.
    GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
    catalog.add(top, id, text);
  }
}
}  // namespace

void addMenusToCatalog(CommandCatalog& catalog, HMENU bar) {
  // A null bar adds nothing.
  for (int i = 0; bar && i < GetMenuItemCount(bar); ++i) {
    HMENU popup = GetSubMenu(bar, i);
    if (!popup) continue;
    char name[128] = "";
    GetMenuStringA(bar, (UINT)i, name, sizeof name, MF_BYPOSITION);
    catalogItems(catalog, name, popup);
  }
}

std::string commandPrompt(UINT id) {
  std::string s = loadStringResource(id);
  // With no newline, npos takes the whole string. For example, "Open a file\nOpen" gives the
  // prompt "Open a file" and the tooltip "Open".
  return s.substr(0, s.find('\n'));
}

std::string commandTooltip(UINT id) {
  std::string s = loadStringResource(id);
  size_t nl = s.find('\n');
  return nl == std::string::npos ? std::string() : s.substr(nl + 1);
}

}  // namespace fw
