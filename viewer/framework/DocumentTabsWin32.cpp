#include "viewer/framework/DocumentTabs.h"

#include <algorithm>

#include "viewer/framework/Frame.h"
#include "viewer/framework/LookManager.h"

namespace fw {

namespace {
constexpr int tabPadding = 10;
constexpr int closeSize = 14;
constexpr UINT menuFirstId = 1;

HFONT tabFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
}  // namespace

DocumentTabs::DocumentTabs(MdiFrame* frame, bool closeOnActive, bool documentMenu)
    : frame_(frame), closeOnActive_(closeOnActive), documentMenu_(documentMenu) {}

bool DocumentTabs::createTabs(HWND parent) {
  return create(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 100, height, parent, nullptr);
}

void DocumentTabs::refresh() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void DocumentTabs::setColors(const TabColors& c) {
  colors_ = c;
  fixedColors_ = true;
  refresh();
}

TabColors DocumentTabs::colors() const {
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

std::vector<RECT> DocumentTabs::tabRects() const {
  std::vector<RECT> out;
  if (!hwnd_) return out;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, tabFont());
  int x = 2;
  MdiChildFrame* active = frame_->activeChild();
  for (MdiChildFrame* c : frame_->children()) {
    std::string t = c->frameTitle();
    SIZE sz{};
    GetTextExtentPoint32A(dc, t.c_str(), (int)t.size(), &sz);
    int w = sz.cx + 2 * tabPadding;
    if (closeOnActive_ && c == active) w += closeSize + 4;
    out.push_back(RECT{x, 3, x + w, height});
    x += w + 1;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return out;
}

RECT DocumentTabs::closeRect(int index) const {
  std::vector<RECT> r = tabRects();
  if (index < 0 || index >= (int)r.size()) return RECT{};
  RECT t = r[(size_t)index];
  int top = t.top + (t.bottom - t.top - closeSize) / 2;
  return RECT{t.right - closeSize - 5, top, t.right - 5, top + closeSize};
}

RECT DocumentTabs::menuRect() const {
  RECT rc = clientRect();
  return RECT{rc.right - menuButtonWidth, 3, rc.right - 1, height - 1};
}

DocumentTabs::Hit DocumentTabs::hitTest(int x, int y) const {
  POINT p{x, y};
  Hit hit;
  if (documentMenu_) {
    RECT m = menuRect();
    if (PtInRect(&m, p)) {
      hit.kind = hitMenu;
      return hit;
    }
  }
  std::vector<RECT> rects = tabRects();
  std::vector<MdiChildFrame*> kids = frame_->children();
  for (size_t i = 0; i < rects.size(); ++i) {
    if (!PtInRect(&rects[i], p)) continue;
    hit.index = (int)i;
    hit.kind = hitTab;
    if (closeOnActive_ && kids[i] == frame_->activeChild()) {
      RECT c = closeRect((int)i);
      if (PtInRect(&c, p)) hit.kind = hitClose;
    }
    return hit;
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
  POINT p{m.right, m.bottom};
  ClientToScreen(hwnd_, &p);
  UINT chosen = tracker_ ? tracker_(menu, hwnd_, p)
                         : (UINT)TrackPopupMenu(menu, TPM_RIGHTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, p.x, p.y, 0, hwnd_, nullptr);
  DestroyMenu(menu);
  if (chosen >= menuFirstId && chosen - menuFirstId < kids.size()) frame_->activateChild(kids[chosen - menuFirstId]);
}

void DocumentTabs::paint(HDC dc) {
  const TabColors colors_ = colors();
  RECT rc = clientRect();
  HBRUSH bg = CreateSolidBrush(colors_.background);
  FillRect(dc, &rc, bg);
  DeleteObject(bg);
  HGDIOBJ oldFont = SelectObject(dc, tabFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colors_.text);
  HPEN pen = CreatePen(PS_SOLID, 1, colors_.border);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  std::vector<RECT> rects = tabRects();
  std::vector<MdiChildFrame*> kids = frame_->children();
  MdiChildFrame* active = frame_->activeChild();
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT t = rects[i];
    bool on = kids[i] == active;
    HBRUSH b = CreateSolidBrush(on ? colors_.activeTab : colors_.tab);
    FillRect(dc, &t, b);
    DeleteObject(b);
    // Left, top and right edges; the active tab is open towards the page.
    MoveToEx(dc, t.left, t.bottom - 1, nullptr);
    LineTo(dc, t.left, t.top);
    LineTo(dc, t.right - 1, t.top);
    LineTo(dc, t.right - 1, t.bottom);
    std::string title = kids[i]->frameTitle();
    RECT tr = t;
    tr.left += tabPadding;
    DrawTextA(dc, title.c_str(), (int)title.size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (on && closeOnActive_) {
      RECT c = closeRect((int)i);
      MoveToEx(dc, c.left + 3, c.top + 3, nullptr);
      LineTo(dc, c.right - 3, c.bottom - 3);
      MoveToEx(dc, c.right - 4, c.top + 3, nullptr);
      LineTo(dc, c.left + 2, c.bottom - 3);
    }
  }
  // The line under the tabs, broken by the active one.
  MoveToEx(dc, rc.left, height - 1, nullptr);
  LineTo(dc, rc.right, height - 1);
  for (size_t i = 0; i < rects.size(); ++i)
    if (kids[i] == active) {
      HPEN p2 = CreatePen(PS_SOLID, 1, colors_.activeTab);
      HGDIOBJ o = SelectObject(dc, p2);
      MoveToEx(dc, rects[i].left + 1, height - 1, nullptr);
      LineTo(dc, rects[i].right - 1, height - 1);
      SelectObject(dc, o);
      DeleteObject(p2);
    }
  if (documentMenu_) {
    // A small down arrow.
    RECT m = menuRect();
    int cx = (m.left + m.right) / 2, cy = (m.top + m.bottom) / 2;
    for (int k = 0; k < 4; ++k) {
      MoveToEx(dc, cx - 3 + k, cy - 1 + k, nullptr);
      LineTo(dc, cx + 4 - k, cy - 1 + k);
    }
  }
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
      Hit h = hitTest((short)LOWORD(lParam), (short)HIWORD(lParam));
      std::vector<MdiChildFrame*> kids = frame_->children();
      if (h.kind == hitMenu) {
        showDocumentMenu();
      } else if (h.kind == hitClose && h.index < (int)kids.size()) {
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
