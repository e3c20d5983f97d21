// The menu bar's portable logic: mnemonics of item texts and the places of
// the top-level items along a bar docked horizontally (rows that wrap) or
// vertically (a column of items whose text reads downwards).
#pragma once

#include <string>
#include <vector>

namespace fw {

// The mnemonic of an item text: the character after the first single "&"
// ("&&" is a literal ampersand), lower-cased for ASCII letters; 0 when the
// text has none.
char menuMnemonic(const std::string& text);
// The text as drawn: "&&" becomes "&", a single "&" disappears.
std::string menuTextWithoutPrefix(const std::string& text);
// The item a key picks, searching after `after` and wrapping round (so
// repeated presses of a letter that several items share visit each in
// turn): items whose mnemonic is the key first, then items without a
// mnemonic whose text starts with it. -1 when none; case is ignored.
int findMenuMnemonic(const std::vector<std::string>& texts, char key, int after = -1);

struct BarBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

enum class BarOrientation { horizontal, vertical };

struct MenuBarMetrics {
  BarOrientation orientation = BarOrientation::horizontal;
  // Room along the bar (its width when horizontal, its height when
  // vertical); values below 1 count as unlimited.
  int length = 0;
  // Item size along the bar (text extent plus padding) and across it.
  std::vector<int> itemLengths;
  int itemThickness = 20;
  // Kept free at the start (gripper) and at the end of the first row (the
  // maximized child's buttons).
  int lead = 0;
  int trail = 0;
};

struct MenuBarPlacement {
  std::vector<BarBox> items;  // bar coordinates
  int thickness = 0;          // across the bar: rows times item thickness
  int rows = 0;
  int extent = 0;             // along the bar: the longest row's end
};

// Items in order; an item that would pass the end of the room starts a new
// row (column), unless it is the first of its row. Negative lengths count
// as 0.
MenuBarPlacement layoutMenuBar(const MenuBarMetrics& m);
// The item under a point, -1 for none.
int menuBarItemAt(const MenuBarPlacement& p, int x, int y);

}  // namespace fw
