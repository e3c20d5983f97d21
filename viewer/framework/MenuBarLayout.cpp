/*
 * Works out item mnemonics, the text as drawn, the item a typed key picks, and where the bar's
 * top-level items sit in rows or columns. Layout is arithmetic over lengths the caller has already
 * measured. menuBarItemAt hit-tests the placement that layoutMenuBar returned.
 */
#include "viewer/framework/MenuBarLayout.h"

#include <algorithm>

namespace fw {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
}  // namespace

char menuMnemonic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return lower(text[i + 1]);
  }
  return 0;
}

std::string menuTextWithoutPrefix(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "&x" draws x ("&&" an ampersand); a lone "&" at the end draws nothing.
    if (text[i] == '&') {
      if (i + 1 < text.size()) out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

int findMenuMnemonic(const std::vector<std::string>& texts, char key, int after) {
  int n = (int)texts.size();
  if (n == 0 || key == 0) return -1;
  key = lower(key);
  // An out-of-range start counts as none, so the search begins at item 0.
  if (after < -1 || after >= n) after = -1;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 1; k <= n; ++k) {
      // The search starts just after `after` and wraps round. With 3 items and after=1 it visits
      // 2, 0, 1, so the current item comes last.
      int i = (after + k) % n;
      char m = menuMnemonic(texts[(size_t)i]);
      if (pass == 0 && m == key) return i;
      if (pass == 1 && m == 0) {
        std::string t = menuTextWithoutPrefix(texts[(size_t)i]);
        if (!t.empty() && lower(t[0]) == key) return i;
      }
    }
  return -1;
}

MenuBarPlacement layoutMenuBar(const MenuBarMetrics& m) {
  MenuBarPlacement p;
  int thick = std::max(1, m.itemThickness);
  int lead = std::max(0, m.lead), trail = std::max(0, m.trail);
  bool unlimited = m.length < 1;
  int row = 0, pos = lead;
  for (size_t i = 0; i < m.itemLengths.size(); ++i) {
    int len = std::max(0, m.itemLengths[i]);
    // The first row keeps room for the buttons at its end.
    int room = unlimited ? 0 : m.length - (row == 0 ? trail : 0);
    // The check pos > lead keeps an item that is too long for any row on its current row instead
    // of leaving an empty row. With length 100, trail 40, lead 2 and items 50 and 50, the first
    // row's room is 60; 52+50 passes it, so the second item starts row 1 at 2.
    if (!unlimited && pos > lead && pos + len > room) {
      ++row;
      pos = lead;
    }
    BarBox b;
    if (m.orientation == BarOrientation::horizontal)
      b = BarBox{pos, row * thick, pos + len, (row + 1) * thick};
    else
      b = BarBox{row * thick, pos, (row + 1) * thick, pos + len};
    p.items.push_back(b);
    pos += len;
    p.extent = std::max(p.extent, pos);
  }
  p.rows = m.itemLengths.empty() ? 1 : row + 1;
  p.thickness = p.rows * thick;
  // The trail is added to the longest row so the first row's buttons fit.
  p.extent = std::max(p.extent, lead) + trail;
  return p;
}

int menuBarItemAt(const MenuBarPlacement& p, int x, int y) {
  for (size_t i = 0; i < p.items.size(); ++i)
    if (p.items[i].contains(x, y)) return (int)i;
  return -1;
}

}  // namespace fw
