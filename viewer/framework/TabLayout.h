// The document tabs' geometry and colours without windows: where each tab
// stands in the row (flat tabs side by side, or the three-dimensional
// notebook style whose slanted tabs overlap their neighbours), the order
// they are drawn in and which one a point hits, and the automatic colours
// that give each document its own tab colour.
#pragma once

#include <cstdint>
#include <vector>

namespace fw {

struct TabPoint {
  int x = 0, y = 0;
};

struct TabShape {
  int left = 0, top = 0, right = 0, bottom = 0;  // the box around the outline
  std::vector<TabPoint> outline;                 // clockwise from the bottom left
  int textLeft = 0;                              // where its title starts
};

class TabLayout {
 public:
  // The styles an MDI frame's tabs may have: flat tabs, or notebook tabs
  // with a slanted left side that overlap the tab before them.
  static constexpr int flatStyle = 0, notebookStyle = 4;
  static constexpr int padding = 10, closeSize = 14;

  // Tabs from x = start along a row whose tabs run from top to bottom;
  // widths are the titles' text widths, active the active tab's index (-1
  // for none), which gets room for its close button when closeOnActive.
  static std::vector<TabShape> arrange(int style, const std::vector<int>& textWidths, int active, bool closeOnActive,
                                       int start, int top, int bottom);
  // How far a notebook tab's slanted side reaches along the row.
  static int slant(int top, int bottom) { return (bottom - top) * 2 / 3; }
  // The order to draw the tabs in, back first: the row from its start to
  // its end (each tab's slanted side lies over the tab before it), the
  // active tab last, in front of all.
  static std::vector<int> drawOrder(int style, int count, int active);
  // The tab under a point: the one drawn in front wins; -1 for none.
  static int hit(int style, const std::vector<TabShape>& shapes, int active, int x, int y);
  static bool inside(const TabShape& shape, int x, int y);
};

// The automatic tab colours: a palette of light colours, each document's
// tab keeping the one it was given while it is open; a new document takes
// the first colour no open document has (the palette comes round again
// when all are taken).
class TabColorAssigner {
 public:
  static const std::vector<uint32_t>& palette();  // 0x00BBGGRR, as the system keeps colours
  // The palette index of key, given the keys open now (keys gone free
  // their colours).
  int indexOf(const void* key, const std::vector<const void*>& open);

 private:
  struct Entry {
    const void* key;
    int index;
  };
  std::vector<Entry> entries_;
};

}  // namespace fw
