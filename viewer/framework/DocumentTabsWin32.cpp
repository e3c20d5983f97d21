/*
 * Draws and handles the tab row of an MDI frame in tabbed mode. Every query is worked out again
 * from the frame. The children and the active child come from MdiFrame, each title is measured in
 * the default GUI font, and TabLayout::arrange turns those widths into shapes, so rectangles, hit
 * tests and painting always match the current children and titles. A left click is hit-tested to
 * open the document menu, post WM_CLOSE to a child, or activate it. Colours come from fixed
 * colours when set, else from the current look, or from a palette per tab under automatic colours.
 */
#include "viewer/framework/DocumentTabs.h"

#include <algorithm>

#include "viewer/framework/Frame.h"
#include "viewer/framework/LookManager.h"

namespace fw {

namespace {
constexpr int closeSize = TabLayout::closeSize;
constexpr int bandHeight = 3;  // under notebook tabs: the active tab's colour
// Item i of the document menu gets id 1 + i, because TrackPopupMenu with TPM_RETURNCMD returns 0
// when nothing is chosen.
constexpr UINT menuFirstId = 1;

// A stock object: it is selected in and out but never deleted.
HFONT tabFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
}  // namespace

DocumentTabs::DocumentTabs(MdiFrame* frame, bool closeOnActive, bool documentMenu)
    : frame_(frame), closeOnActive_(closeOnActive), documentMenu_(documentMenu) {}

bool DocumentTabs::createTabs(HWND parent) {
  // A child window with the fixed tab-row height; the 100-pixel width is only a starting size.
  return create(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 100, height, parent, nullptr);
}

void DocumentTabs::refresh() {
  // No erase is needed because paint fills the whole client area; before the window exists this
  // does nothing.
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void DocumentTabs::setStyle(int style, bool autoColors) {
  // Any style other than notebook falls back to flat, so style_ only ever holds one of the two.
  style_ = style == TabLayout::notebookStyle ? style : TabLayout::flatStyle;
  autoColors_ = autoColors;
  refresh();
}

void DocumentTabs::setColors(const TabColors& c) {
  colors_ = c;
  fixedColors_ = true;
  refresh();
}

TabColors DocumentTabs::colors() const {
  // Once setColors has run, the look is no longer consulted.
  if (fixedColors_) return colors_;
  const LookColors& l = currentLook();
  TabColors c;
  c.background = lookColor(l.frame);
  c.tab = lookColor(l.tab);
  c.activeTab = lookColor(l.activeTab);
  c.text = lookColor(l.tabText);
  c.border = lookColor(l.border);
  return c;
}

int DocumentTabs::activeIndex() const {
  // The active child's position in children order, or -1 when there is no active child or it is
  // not in the list.
  std::vector<MdiChildFrame*> kids = frame_->children();
  auto it = std::find(kids.begin(), kids.end(), frame_->activeChild());
  return it == kids.end() ? -1 : (int)(it - kids.begin());
}

std::vector<TabShape> DocumentTabs::tabShapes() const {
  // Without a window there are no shapes, so hitTest finds no tab and paint draws none.
  if (!hwnd_) return {};
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, tabFont());
  std::vector<int> widths;
  for (MdiChildFrame* c : frame_->children()) {
    std::string t = c->frameTitle();
    SIZE sz{};
    GetTextExtentPoint32A(dc, t.c_str(), (int)t.size(), &sz);
    widths.push_back(sz.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  // Notebook tabs stop above the band (24 - 3 = 21); flat tabs use the full 24 pixels.
  int bottom = style_ == TabLayout::notebookStyle ? height - bandHeight : height;
  return TabLayout::arrange(style_, widths, activeIndex(), closeOnActive_, 2, 3, bottom);
}

std::vector<RECT> DocumentTabs::tabRects() const {
  std::vector<RECT> out;
  for (const TabShape& t : tabShapes()) out.push_back(RECT{t.left, t.top, t.right, t.bottom});
  return out;
}

COLORREF DocumentTabs::tabColor(int index) const {
  std::vector<MdiChildFrame*> kids = frame_->children();
  // An index outside the tabs gets the plain tab colour.
  if (index < 0 || index >= (int)kids.size()) return colors().tab;
  if (autoColors_) {
    // Colours go out in tab order, whichever tab is drawn first.
    std::vector<const void*> open(kids.begin(), kids.end());
    for (const void* k : open) assigner_.indexOf(k, open);
    return (COLORREF)TabColorAssigner::palette()[(size_t)assigner_.indexOf(kids[(size_t)index], open)];
  }
  // Without automatic colours, only the active tab differs from the others.
  return index == activeIndex() ? colors().activeTab : colors().tab;
}

RECT DocumentTabs::closeRect(int index) const {
  std::vector<RECT> r = tabRects();
  if (index < 0 || index >= (int)r.size()) return RECT{};
  RECT t = r[(size_t)index];
  // The close box is centred vertically and sits 5 pixels in from the tab's right edge: with a tab
  // spanning y 3 to 21 and closeSize c, its top is 3 + (18 - c) / 2.
  int top = t.top + (t.bottom - t.top - closeSize) / 2;
  return RECT{t.right - closeSize - 5, top, t.right - 5, top + closeSize};
}

RECT DocumentTabs::menuRect() const {
  RECT rc = clientRect();
  // The rightmost 18 pixels, from y 3 to 23, one pixel short of the right edge; PtInRect leaves
  // out the right and bottom edges.
  return RECT{rc.right - menuButtonWidth, 3, rc.right - 1, height - 1};
}

DocumentTabs::Hit DocumentTabs::hitTest(int x, int y) const {
  POINT p{x, y};
  Hit hit;
  // The menu button is tested first, so it wins over any tab lying under it.
  if (documentMenu_) {
    RECT m = menuRect();
    if (PtInRect(&m, p)) {
      hit.kind = hitMenu;
      return hit;
    }
  }
  std::vector<TabShape> shapes = tabShapes();
  int active = activeIndex();
  // The active index is passed so that overlapping notebook tabs are resolved the way they are
  // drawn.
  int i = TabLayout::hit(style_, shapes, active, x, y);
  if (i < 0) return hit;
  hit.index = i;
  hit.kind = hitTab;
  // A close hit is possible only on the active tab, and only when close buttons are enabled.
  if (closeOnActive_ && i == active) {
    RECT c = closeRect(i);
    if (PtInRect(&c, p)) hit.kind = hitClose;
  }
  return hit;
}

void DocumentTabs::showDocumentMenu() {
  std::vector<MdiChildFrame*> kids = frame_->children();
  HMENU menu = CreatePopupMenu();
  for (size_t i = 0; i < kids.size(); ++i) {
    UINT flags = MF_STRING | (kids[i] == frame_->activeChild() ? MF_CHECKED : 0);
    AppendMenuA(menu, flags, menuFirstId + i, kids[i]->frameTitle().c_str());
  }
  RECT m = menuRect();
  // Anchored at the button's bottom-right corner; with TPM_RIGHTALIGN the menu drops below the
  // button, aligned to its right edge.
  POINT p{m.right, m.bottom};
  ClientToScreen(hwnd_, &p);
  UINT chosen = tracker_ ? tracker_(menu, hwnd_, p)
                         : (UINT)TrackPopupMenu(menu, TPM_RIGHTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, p.x, p.y, 0, hwnd_, nullptr);
  DestroyMenu(menu);
  // Cancelling yields 0, which fails the first test; the index is checked against the children
  // list taken before the menu was shown.
  if (chosen >= menuFirstId && chosen - menuFirstId < kids.size()) frame_->activateChild(kids[chosen - menuFirstId]);
}

// Draws in this order: the background, the inactive tabs in TabLayout's draw order, the notebook
// band, the active tab, the base line with a gap under the active tab, and finally the menu arrow.
void DocumentTabs::paint(HDC dc) {
  const TabColors look = colors();
  RECT rc = clientRect();
  HBRUSH bg = CreateSolidBrush(look.background);
  FillRect(dc, &rc, bg);
  DeleteObject(bg);
  HGDIOBJ oldFont = SelectObject(dc, tabFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, look.text);
  HPEN pen = CreatePen(PS_SOLID, 1, look.border);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  std::vector<TabShape> shapes = tabShapes();
  std::vector<MdiChildFrame*> kids = frame_->children();
  const int active = activeIndex();
  const bool notebook = style_ == TabLayout::notebookStyle;
  // Row 21 (the top of the band) for notebook tabs, row 23 for flat ones.
  const int base = notebook ? height - bandHeight : height - 1;  // the line under the tabs
  auto drawTab = [&](int i) {
    const TabShape& t = shapes[(size_t)i];
    COLORREF fill = tabColor(i);
    HBRUSH b = CreateSolidBrush(fill);
    HGDIOBJ ob = SelectObject(dc, b);
    std::vector<POINT> pts;
    for (const TabPoint& p : t.outline) pts.push_back(POINT{p.x, p.y});
    if (notebook) {
      // The polygon is filled with the tab brush and outlined with the border pen in a single
      // call.
      Polygon(dc, pts.data(), (int)pts.size());
    } else {
      RECT r{t.left, t.top, t.right, t.bottom};
      FillRect(dc, &r, b);
      // Left, top and right edges: the tab is open towards the page.
      MoveToEx(dc, t.left, t.bottom - 1, nullptr);
      LineTo(dc, t.left, t.top);
      LineTo(dc, t.right - 1, t.top);
      LineTo(dc, t.right - 1, t.bottom);
    }
    SelectObject(dc, ob);
    DeleteObject(b);
    std::string title = kids[(size_t)i]->frameTitle();
    RECT tr{t.textLeft, t.top, t.right, t.bottom};
    // DT_NOPREFIX makes an '&' in a title show as itself instead of underlining the next
    // character.
    DrawTextA(dc, title.c_str(), (int)title.size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (i == active && closeOnActive_) {
      RECT c = closeRect(i);
      // Two diagonal strokes, inset 3 pixels, form the X of the close box.
      MoveToEx(dc, c.left + 3, c.top + 3, nullptr);
      LineTo(dc, c.right - 3, c.bottom - 3);
      MoveToEx(dc, c.right - 4, c.top + 3, nullptr);
      LineTo(dc, c.left + 2, c.bottom - 3);
    }
  };
  for (int i : TabLayout::drawOrder(style_, (int)shapes.size(), active))
    if (i != active) drawTab(i);
  if (notebook) {
    // A band under the tabs in the active tab's colour joins it to its page.
    RECT band{rc.left, base, rc.right, rc.bottom};
    // When no tab is active, the band takes the background colour.
    HBRUSH b = CreateSolidBrush(active >= 0 ? tabColor(active) : look.background);
    FillRect(dc, &band, b);
    DeleteObject(b);
  }
  if (active >= 0 && active < (int)shapes.size()) drawTab(active);
  // The line under the tabs, broken by the active one.
  MoveToEx(dc, rc.left, base, nullptr);
  LineTo(dc, rc.right, base);
  // The segment of the base line under the active tab is redrawn in the tab's fill colour; flat
  // tabs stop one pixel short to match their right edge at right - 1.
  if (active >= 0 && active < (int)shapes.size()) {
    HPEN open = CreatePen(PS_SOLID, 1, tabColor(active));
    HGDIOBJ o = SelectObject(dc, open);
    MoveToEx(dc, shapes[(size_t)active].left + 1, base, nullptr);
    LineTo(dc, shapes[(size_t)active].right - (notebook ? 0 : 1), base);
    SelectObject(dc, o);
    DeleteObject(open);
  }
  if (documentMenu_) {
    // A small down arrow.
    RECT m = menuRect();
    int cx = (m.left + m.right) / 2, cy = (m.top + m.bottom) / 2;
    // Four rows, each two pixels narrower than the last: k = 0 spans cx - 3 to cx + 4 (7 pixels,
    // since LineTo leaves out its end point) and k = 3 spans cx to cx + 1 (1 pixel).
    for (int k = 0; k < 4; ++k) {
      MoveToEx(dc, cx - 3 + k, cy - 1 + k, nullptr);
      LineTo(dc, cx + 4 - k, cy - 1 + k);
    }
  }
  // The pen is deselected before it is deleted; the stock font is only deselected.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, oldFont);
}

LRESULT DocumentTabs::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Drawn off screen: no flicker when tabs change.
  const unsigned how = paintBuffered | paintPrintClient | paintNoErase;
  LRESULT painted;
  if (answerPaint(msg, wParam, how, [this](HDC dc) { paint(dc); }, painted)) return painted;
  switch (msg) {
    case WM_SIZE:
      // The document menu's button sits at the right edge: all moves.
      InvalidateRect(hwnd_, nullptr, FALSE);
      return defaultProc(msg, wParam, lParam);
    case WM_LBUTTONDOWN: {
      // The casts to short keep coordinates that are negative during a mouse capture correct.
      Hit h = hitTest((short)LOWORD(lParam), (short)HIWORD(lParam));
      std::vector<MdiChildFrame*> kids = frame_->children();
      if (h.kind == hitMenu) {
        showDocumentMenu();
      } else if (h.kind == hitClose && h.index < (int)kids.size()) {
        // Posting lets the child handle WM_CLOSE through its own close path after this handler has
        // returned.
        PostMessageA(kids[(size_t)h.index]->hwnd(), WM_CLOSE, 0, 0);
      } else if (h.kind == hitTab && h.index < (int)kids.size()) {
        frame_->activateChild(kids[(size_t)h.index]);
      }
      return 0;
    }
    default:
      return defaultProc(msg, wParam, lParam);
  }
}

}  // namespace fw
