/*
 * Builds the status bar on the common status control. At creation each indicator's sizing text is
 * measured in the bar's font to fix its width, and layoutPanes turns those widths into the right
 * edges the control takes, then resends every cached text. At idle, each indicator's update
 * handlers run against a temporary state object that records enabling and forwards text; a
 * disabled pane is blanked. texts_, widths_ and enabled_ run parallel to ids_ and are sized
 * together in createBar.
 */
#include "viewer/framework/StatusBar.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>

#include "viewer/framework/CommandIds.h"

namespace fw {

namespace {
// Update handler target for one pane: enable and text.
struct StatusPaneState : CommandState {
  StatusBar* bar;
  int index;
  bool on = true;
  // The pane's command id lets the update route find that command's handlers.
  StatusPaneState(StatusBar* b, int i) : bar(b), index(i) { setId(b->paneId(i)); }
  void enable(bool e) override { on = e; }
  void setCheck(int) override {}
  void setRadio(bool) override {}
  void setText(const std::string& t) override { bar->setPaneText(index, t); }
};
}  // namespace

bool StatusBar::createBar(FrameWindow* frame, const std::vector<UINT>& indicators, UINT id) {
  side_ = DockSide::bottom;
  HWND w = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, frame->hwnd(),
                           reinterpret_cast<HMENU>((UINT_PTR)id), moduleHandle(), nullptr);
  if (!w) return false;
  subclass(w);
  ids_ = indicators;
  // An empty list still gets one message pane, so the parallel vectors and SB_SETPARTS always have
  // at least one part.
  if (ids_.empty()) ids_.push_back(0);
  texts_.assign(ids_.size(), std::string());
  enabled_.assign(ids_.size(), true);
  widths_.assign(ids_.size(), 0);
  HDC dc = GetDC(w);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)));
  for (size_t i = 0; i < ids_.size(); ++i) {
    if (ids_[i] == 0) continue;
    std::string sizing = loadStringResource(ids_[i]);
    if (sizing.empty()) sizing = std::string(16, ' ');
    SIZE sz{};
    GetTextExtentPoint32A(dc, sizing.c_str(), (int)sizing.size(), &sz);
    // Eight pixels of padding beyond the text: text measuring 60 pixels gives a 68-pixel pane.
    widths_[i] = sz.cx + 8;
  }
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  frame->addBar(this);
  frame->setStatusBar(this);
  layoutPanes();
  return true;
}

int StatusBar::thickness(int) const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  // Before the bar has a size, 20 pixels stands in as its thickness.
  return r.bottom - r.top > 0 ? r.bottom - r.top : 20;
}

int StatusBar::indexOf(UINT id) const {
  for (size_t i = 0; i < ids_.size(); ++i)
    if (ids_[i] == id) return (int)i;
  return -1;
}

void StatusBar::layoutPanes() {
  if (!hwnd_) return;
  RECT rc = clientRect();
  int n = (int)ids_.size();
  std::vector<int> rights((size_t)n);
  // The message pane stretches; each indicator keeps its width, the last
  // one running up to the size grip. On a bar too narrow for that, every
  // pane (the message pane counted as wide as an average indicator) gets
  // its share of the room, so none is pushed out of sight.
  int room = std::max(0, (int)rc.right - 16);
  int64_t fixed = 0;
  for (int i = 1; i < n; ++i) fixed += std::max(0, widths_[(size_t)i]);
  // Indicators of 68 and 52 give fixed 120 and a message pane counted as 60.
  int64_t message = n > 1 ? fixed / (n - 1) : 0;
  if (room >= fixed + message) {
    int x = room;
    for (int i = n - 1; i >= 0; --i) {
      // Walking from the right with room 500 and widths 68 and 52: pane 2 gets -1 (to the edge),
      // pane 1 ends at 448, pane 0 at 380.
      rights[(size_t)i] = i == n - 1 ? -1 : x;
      if (i > 0) x -= widths_[(size_t)i];
    }
  } else {
    int64_t sum = message;
    for (int i = 0; i < n; ++i) {
      if (i > 0) sum += std::max(0, widths_[(size_t)i]);
      // With room 90 and the totals above, pane 0 ends at 60*90/180=30 and pane 1 at
      // 128*90/180=64; the 64-bit sum keeps sum*room from overflowing.
      rights[(size_t)i] = i == n - 1 ? -1 : (int)(sum * room / (fixed + message));
    }
  }
  SendMessageA(hwnd_, SB_SETPARTS, (WPARAM)n, reinterpret_cast<LPARAM>(rights.data()));
  for (int i = 0; i < n; ++i) SendMessageA(hwnd_, SB_SETTEXTA, (WPARAM)i, reinterpret_cast<LPARAM>(texts_[(size_t)i].c_str()));
}

void StatusBar::setPaneText(int index, const std::string& text) {
  if (index < 0 || index >= (int)ids_.size()) return;
  // An unchanged text is not resent, so idle updates do not redraw the bar.
  if (texts_[(size_t)index] == text) return;
  texts_[(size_t)index] = text;
  SendMessageA(hwnd_, SB_SETTEXTA, (WPARAM)index, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string StatusBar::paneText(int index) const {
  if (index < 0 || index >= (int)ids_.size()) return std::string();
  return texts_[(size_t)index];
}

void StatusBar::setPaneWidth(int index, int pixels) {
  if (index < 0 || index >= (int)ids_.size()) return;
  widths_[(size_t)index] = pixels;
  layoutPanes();
}

void StatusBar::idleUpdate(FrameWindow* target) {
  for (int i = 1; i < (int)ids_.size(); ++i) {
    if (ids_[(size_t)i] == 0) continue;
    StatusPaneState s(this, i);
    routeUpdate(target->commandRoute(), s, false);
    // A disabled indicator shows no text.
    if (!s.on) setPaneText(i, std::string());
    enabled_[(size_t)i] = s.on;
  }
}

bool StatusBar::onNotify(NMHDR* header, LRESULT& result) { return false; }

LRESULT StatusBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE) {
    // The control handles the size first, and the parts are then laid out from its new client
    // rectangle.
    LRESULT r = defaultProc(msg, wParam, lParam);
    layoutPanes();
    return r;
  }
  if (msg == WM_LBUTTONDBLCLK || msg == WM_LBUTTONDOWN) {
    // Which pane: a click on an indicator pane is its command.
    int x = (short)LOWORD(lParam);
    int n = (int)ids_.size();
    // Pane 0 is never a command; the first indicator whose rectangle holds x takes the click.
    for (int i = 1; i < n; ++i) {
      RECT r{};
      SendMessageA(hwnd_, SB_GETRECT, (WPARAM)i, reinterpret_cast<LPARAM>(&r));
      if (x >= r.left && x < r.right && ids_[(size_t)i] && frame_) {
        frame_->routeCommandId(ids_[(size_t)i]);
        return 0;
      }
    }
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace fw
