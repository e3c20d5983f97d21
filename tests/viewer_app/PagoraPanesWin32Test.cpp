// The navigation panes of Pagora.exe driven with the system's mouse and
// keyboard: the outline tree (click against arrow keys and Enter, marks
// printed as page ranges, the selection following the page, a deep
// outline) and the page thumbnails (columns as the pane narrows, Reduce and
// Enlarge, the red frame dragged and clamped, selections printed). Test
// documents are written here, small, at test time.
#include <algorithm>
#include <cmath>

#include "PagoraDriver.h"
#include "tests/support/PdfTextWriter.h"

using namespace pagoratest;

namespace {

struct PanesOutlineItem {
  const char* title;
  int depth;
  int page;  // 1-based
  bool open;
};

// A document of `pages` pages of w x h points, each with a grey block
// whose width grows with the page number, and an outline in document
// order (depth 0 at the top).
std::string panesMakePdf(int pages, const std::vector<PanesOutlineItem>& outline, int w = 200, int h = 260) {
  std::vector<std::string> objs;  // object n is objs[n - 1]
  auto add = [&objs](const std::string& body) {
    objs.push_back(body);
    return int(objs.size());
  };
  add("");  // 1: catalog, written last
  add("");  // 2: page tree
  int content = add("");
  std::string draw = "0.4 g 20 20 40 " + std::to_string(h - 40) + " re f 0 0 1 rg " + std::to_string(w - 60) +
                     " " + std::to_string(h - 60) + " 40 40 re f";
  objs[content - 1] = "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream";
  int firstPage = int(objs.size()) + 1;
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
        "] /Contents " + std::to_string(content) + " 0 R >>");
    kids += std::to_string(firstPage + i) + " 0 R ";
  }
  objs[1] = "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>";
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (!outline.empty()) {
    int root = add("");
    size_t n = outline.size();
    std::vector<int> num(n), parent(n, -1), prev(n, -1), next(n, -1), first(n, -1), last(n, -1), count(n, 0);
    for (size_t i = 0; i < n; ++i) num[i] = add("");
    std::vector<int> lastAt;  // last item seen at each depth
    int rootFirst = -1, rootLast = -1;
    for (size_t i = 0; i < n; ++i) {
      int d = outline[i].depth;
      lastAt.resize(size_t(d) + 1, -1);
      parent[i] = d > 0 ? lastAt[size_t(d) - 1] : -1;
      int sib = -1;
      if (parent[i] < 0) {
        sib = rootLast;
        if (rootFirst < 0) rootFirst = int(i);
        rootLast = int(i);
      } else {
        sib = last[size_t(parent[i])];
        if (first[size_t(parent[i])] < 0) first[size_t(parent[i])] = int(i);
        last[size_t(parent[i])] = int(i);
      }
      if (sib >= 0) {
        prev[i] = sib;
        next[size_t(sib)] = int(i);
      }
      lastAt[size_t(d)] = int(i);
    }
    // Count: the items shown below an item when it is open.
    for (size_t k = n; k-- > 0;)
      for (int c = first[k]; c >= 0; c = next[size_t(c)]) count[k] += 1 + (outline[size_t(c)].open ? count[size_t(c)] : 0);
    auto ref = [&](int i) { return std::to_string(num[size_t(i)]) + " 0 R"; };
    int shown = 0;
    for (int c = rootFirst; c >= 0; c = next[size_t(c)]) shown += 1 + (outline[size_t(c)].open ? count[size_t(c)] : 0);
    objs[size_t(root) - 1] = "<< /Type /Outlines /First " + ref(rootFirst) + " /Last " + ref(rootLast) + " /Count " +
                             std::to_string(shown) + " >>";
    for (size_t i = 0; i < n; ++i) {
      std::string o = "<< /Title (" + std::string(outline[i].title) + ") /Parent " +
                      (parent[i] >= 0 ? ref(parent[i]) : std::to_string(root) + " 0 R") + " /Dest [" +
                      std::to_string(firstPage + outline[i].page - 1) + " 0 R /XYZ null null null]";
      if (prev[i] >= 0) o += " /Prev " + ref(prev[i]);
      if (next[i] >= 0) o += " /Next " + ref(next[i]);
      if (first[i] >= 0)
        o += " /First " + ref(first[i]) + " /Last " + ref(last[i]) + " /Count " +
             std::to_string(outline[i].open ? count[i] : -count[i]);
      objs[num[i] - 1] = o + " >>";
    }
    catalog += " /Outlines " + std::to_string(root) + " 0 R";
  }
  objs[0] = catalog + " >>";
  PdfTextWriter pdf;
  for (const std::string& o : objs) pdf.add(o);
  return pdf.finish();
}

}  // namespace

namespace {

// Screen point of a tree row's label (rows counted from the top shown row).
// A point on the label of a shown row (after the entry's 16-pixel image).
POINT panesRowPoint(HWND tree, int row, int depth) {
  int height = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
  int indent = (int)SendMessageA(tree, TVM_GETINDENT, 0, 0);
  return screenPoint(tree, indent * (depth + 1) + 16 + 10, row * height + height / 2);
}

// Pixels of a shown row in a colour (the entries' images: a blue ribbon,
// red when selected).
size_t panesRowPixels(HWND tree, int row, uint32_t rgb) {
  int height = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
  RECT c;
  GetClientRect(tree, &c);
  c.top = row * height + 1;  // clear of the neighbours' ribbons
  c.bottom = c.top + height - 2;
  MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&c), 2);
  std::vector<uint32_t> px = screenPixels(c);
  return size_t(std::count(px.begin(), px.end(), rgb));
}

HTREEITEM panesItem(HWND tree, UINT how, HTREEITEM from = nullptr) {
  return (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, how, (LPARAM)from);
}

HTREEITEM panesSelected(HWND tree) { return panesItem(tree, TVGN_CARET); }

// What the print command hands over: the page range of its dialog, which
// is then cancelled. Empty when no dialog came.
std::string panesPrintedRange(Pagora& app, HWND target, UINT command) {
  PostMessageA(target, WM_COMMAND, command, 0);
  HWND dialog = app.window("#32770", "Print", hangLimit);
  if (!dialog) return std::string();
  char text[256] = "";
  GetDlgItemTextA(dialog, 1009, text, sizeof text);  // the page-range box
  std::string range = IsDlgButtonChecked(dialog, 1010) == BST_CHECKED ? text : std::string("(not Pages) ") + text;
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  waitFor([&] { return !IsWindow(dialog); });
  return range;
}

TEST(PagoraPanesTest, BookmarksFollowClicksEnterMarksAndThePage) {
  freshProfile(false);
  ASSERT_TRUE(installTestPrinter());  // the print dialog shows the range handed over
  std::vector<PanesOutlineItem> outline = {{"One", 0, 1, true},  {"Three", 1, 3, false}, {"Four", 1, 4, false},
                                           {"Five", 1, 5, false}, {"Nine", 0, 9, false},  {"Two", 0, 2, false},
                                           {"Deep", 0, 10, false}};
  for (int d = 1; d <= 40; ++d) outline.push_back({"Deeper", d, 10, false});
  std::string pdf = writeTempFile("pgpanes", "marks.pdf", panesMakePdf(10, outline, 300, 700));
  ASSERT_FALSE(pdf.empty());
  Pagora app("\"" + pdf + "\"");
  ASSERT_TRUE(app.started());
  HWND frame = nullptr;
  RECT area;
  HWND view = openedView(app, &frame, &area);
  ASSERT_NE(nullptr, view);
  std::vector<HWND> trees = childrenOfClass(frame, "SysTreeView32");
  ASSERT_EQ(1u, trees.size());
  HWND tree = trees[0];

  // Every entry, the deep chain included: 40 levels below "Deep", each
  // with one child but the last; only the open top entry is expanded.
  EXPECT_EQ(47, (int)SendMessageA(tree, TVM_GETCOUNT, 0, 0));
  HTREEITEM one = panesItem(tree, TVGN_ROOT);
  ASSERT_NE(nullptr, one);
  EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMSTATE, (WPARAM)one, TVIS_EXPANDED) & TVIS_EXPANDED);
  HTREEITEM three = panesItem(tree, TVGN_CHILD, one);
  HTREEITEM four = panesItem(tree, TVGN_NEXT, three), five = panesItem(tree, TVGN_NEXT, four);
  HTREEITEM nine = panesItem(tree, TVGN_NEXT, one), two = panesItem(tree, TVGN_NEXT, nine);
  HTREEITEM deep = panesItem(tree, TVGN_NEXT, two);
  ASSERT_NE(nullptr, deep);
  EXPECT_FALSE(SendMessageA(tree, TVM_GETITEMSTATE, (WPARAM)deep, TVIS_EXPANDED) & TVIS_EXPANDED);
  int levels = 0;
  for (HTREEITEM i = panesItem(tree, TVGN_CHILD, deep); i; i = panesItem(tree, TVGN_CHILD, i)) {
    ++levels;
    EXPECT_EQ(nullptr, panesItem(tree, TVGN_NEXT, i));
  }
  EXPECT_EQ(40, levels);
  saveShot(frame, "bookmarks");

  // Rows: One, Three, Four, Five, Nine, Two, Deep. A click on a label
  // jumps and leaves the tree the focus.
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == frame; }));
  clickAt(panesRowPoint(tree, 4, 0));
  EXPECT_EQ(9, shownPage(view, 9));
  EXPECT_TRUE(waitFor([&] { return focusOf(tree, tree, 0) == tree; }));
  EXPECT_EQ(nine, panesSelected(tree));
  // An arrow key selects without jumping; Enter then jumps.
  pressKey(VK_UP);
  EXPECT_TRUE(waitFor([&] { return panesSelected(tree) == five; }));
  Sleep(300);  // time for a jump that must not come
  EXPECT_EQ(9, (int)SendMessageA(view, msgLargestVisiblePage, 0, 0));
  EXPECT_EQ(five, panesSelected(tree));
  pressKey(VK_RETURN);
  EXPECT_EQ(5, shownPage(view, 5));
  EXPECT_EQ(five, panesSelected(tree));
  // Entries show image 0 of the panes' images, the selected one image 1.
  const uint32_t blue = 0x2860B4, red = 0xC82824;
  EXPECT_TRUE(waitFor([&] { return panesRowPixels(tree, 3, red) >= 20; })) << panesRowPixels(tree, 3, red);
  EXPECT_EQ(0u, panesRowPixels(tree, 3, blue));
  EXPECT_GE(panesRowPixels(tree, 4, blue), 20u);
  EXPECT_EQ(0u, panesRowPixels(tree, 4, red));

  // Marks: "Five" (selected by the arrow), Ctrl+click "Three" and "Four".
  HWND pane = GetParent(tree);
  clickAt(panesRowPoint(tree, 1, 1), true);
  EXPECT_EQ(3, shownPage(view, 3));
  clickAt(panesRowPoint(tree, 2, 1), true);
  EXPECT_EQ(4, shownPage(view, 4));
  saveShot(frame, "bookmarks-marked");
  EXPECT_EQ("3-5", panesPrintedRange(app, pane, 32842));
  // The pane leaves the focus where the closed print dialog put it: in the
  // view.
  EXPECT_TRUE(waitFor([&] { return focusOf(view, view, 0) == view; })) << "the focus was moved";
  // A plain click starts the marks again; Ctrl+click adds "Two".
  clickAt(panesRowPoint(tree, 4, 0));
  EXPECT_EQ(9, shownPage(view, 9));
  clickAt(panesRowPoint(tree, 5, 0), true);
  EXPECT_EQ(2, shownPage(view, 2));
  EXPECT_EQ("2;9", panesPrintedRange(app, pane, 32842));
  // A double-click on a label jumps once, with its first press: its second
  // arms nothing, so the arrow key after it selects without a jump.
  doubleClickAt(panesRowPoint(tree, 4, 0));
  EXPECT_EQ(9, shownPage(view, 9));
  EXPECT_TRUE(waitFor([&] { return panesSelected(tree) == nine && focusOf(tree, tree, 0) == tree; }));
  pressKey(VK_DOWN);
  EXPECT_TRUE(waitFor([&] { return panesSelected(tree) == two; }));
  Sleep(300);  // time for a jump that must not come
  EXPECT_EQ(9, (int)SendMessageA(view, msgLargestVisiblePage, 0, 0)) << "the double-click armed a jump";

  // With the view holding the focus the selection follows the page.
  clickAt(screenPoint(view, (area.right - area.left) / 2, (area.bottom - area.top) / 2));
  EXPECT_TRUE(waitFor([&] { return focusOf(view, view, 0) == view; }));
  for (auto [page, entry] : std::vector<std::pair<int, HTREEITEM>>{{4, four}, {7, five}, {1, one}, {2, one}}) {
    SendMessageA(view, msgGoToPage, page, 0);
    PostMessageA(frame, WM_NULL, 0, 0);  // an idle pass after the turn
    EXPECT_TRUE(waitFor([&] { return panesSelected(tree) == entry; })) << "page " << page;
  }
  EXPECT_EQ(0, app.closeAndWait());
  DeleteFileA(pdf.c_str());
}

}  // namespace

namespace {

struct PanesShot {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  uint32_t at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h ? px[size_t(y) * w + x] : 0xFFFFFFu; }
};

PanesShot panesClient(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  PanesShot s;
  s.px = screenPixels(r);
  s.w = r.right - r.left;
  s.h = r.bottom - r.top;
  return s;
}

// Starts of the runs of black pixels along row y (thumbnail borders).
std::vector<int> panesBlackRuns(const PanesShot& s, int y) {
  std::vector<int> starts;
  for (int x = 0; x < s.w; ++x)
    if (s.at(x, y) == 0 && (x == 0 || s.at(x - 1, y) != 0)) starts.push_back(x);
  return starts;
}

// The bounding box of the red frame's pixels, empty when none.
RECT panesRedBox(const PanesShot& s) {
  RECT b{s.w, s.h, -1, -1};
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      if (s.at(x, y) == 0xFF0000u) {
        b.left = std::min<LONG>(b.left, x);
        b.top = std::min<LONG>(b.top, y);
        b.right = std::max<LONG>(b.right, x + 1);
        b.bottom = std::max<LONG>(b.bottom, y + 1);
      }
  return b.right < 0 ? RECT{} : b;
}

TEST(PagoraPanesTest, ThumbnailsColumnsScalingSelectionAndFrame) {
  freshProfile(false);
  ASSERT_TRUE(installTestPrinter());
  // Pages taller than the view is high show one at a time; landscape pages
  // fill their thumbnails' width.
  std::string pdf = writeTempFile("pgpanes", "grid.pdf", panesMakePdf(6, {}, 1000, 600));
  ASSERT_FALSE(pdf.empty());
  Pagora app("\"" + pdf + "\"");
  HWND frame = nullptr;
  RECT area;
  HWND view = openedView(app, &frame, &area);
  ASSERT_NE(nullptr, view);
  std::vector<HWND> trees = childrenOfClass(frame, "SysTreeView32");
  ASSERT_EQ(1u, trees.size());
  HWND bookmarks = GetParent(trees[0]), group = GetParent(bookmarks);
  HWND pane = nullptr, grid = nullptr;
  for (HWND w = GetWindow(group, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w != bookmarks && GetDlgItem(w, 110)) pane = w, grid = GetDlgItem(w, 110);
  ASSERT_NE(nullptr, grid);
  // The "Pages" tab, second at the group's bottom.
  RECT gr;
  GetClientRect(group, &gr);
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == frame; }));
  clickAt(screenPoint(group, 100, gr.bottom - 11));
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(grid) != 0; }));

  // The splitter widens the group until the grid is 300 pixels wide: three
  // columns of the first cells (100 x 120); a pixel less gives two.
  // Thumbnails along the first row (the last one may be cut by the edge).
  auto columns = [&] { return int((panesBlackRuns(panesClient(grid), 6 + 60).size() + 1) / 2); };
  auto gridWidth = [&] {  // with its scroll bars
    RECT r;
    GetWindowRect(grid, &r);
    return int(r.right - r.left);
  };
  for (int want : {300, 299}) {
    GetClientRect(group, &gr);
    POINT from = screenPoint(group, gr.right - 2, gr.bottom / 2);
    dragFromTo(from, POINT{from.x + want - gridWidth(), from.y});
    EXPECT_TRUE(waitFor([&] { return gridWidth() == want; })) << gridWidth();
    int expected = want == 300 ? 3 : 2;
    EXPECT_TRUE(waitFor([&] { return columns() == expected; })) << want << " wide: " << columns() << " columns";
    // Three cells and the margins need 312 pixels: a horizontal bar.
    EXPECT_EQ(want == 300, (GetWindowLongA(grid, GWL_STYLE) & WS_HSCROLL) != 0) << want;
    saveShot(frame, "pages-" + std::to_string(want));
  }
  saveShot(frame, "pages-two-columns");

  // Cells' centres in two columns. A click shows the page; Ctrl+click adds
  // and shows; Ctrl+click on a selected cell takes it out without a move.
  auto cell = [&](int i) { return screenPoint(grid, 6 + 50 + 100 * (i % 2), 6 + 60 + 120 * (i / 2)); };
  clickAt(cell(1));
  // Under a loaded Wine this first click now and then never reaches the grid.
  if (shownPage(view, 2, 10000) != 2) clickAt(cell(1));
  EXPECT_EQ(2, shownPage(view, 2));
  // The frame's activation, which Wine may deliver late, could take the
  // focus (and the selection) away: wait until the grid holds both.
  EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == frame && focusOf(grid, grid, 0) == grid; }));
  // A Ctrl+click that adds a page; under a loaded Wine a click now and
  // then never reaches the grid (the view has not moved at all): once more.
  auto addCell = [&](int i, int page, int before) {
    clickAt(cell(i), true);
    if (shownPage(view, page, 10000) == before) clickAt(cell(i), true);
    EXPECT_EQ(page, shownPage(view, page));
  };
  addCell(4, 5, 2);
  addCell(2, 3, 5);
  clickAt(cell(4), true);  // out again
  Sleep(300);              // time for a move that must not come
  EXPECT_EQ(3, (int)SendMessageA(view, msgLargestVisiblePage, 0, 0));
  addCell(4, 5, 3);
  saveShot(frame, "pages-selected");
  EXPECT_EQ("2-3;5", panesPrintedRange(app, pane, 57607));

  // Keys in the grid go to it and no further: Ctrl+P there prints nothing.
  // A click on the first thumbnail, Ctrl+P, then Right and Enter: the view
  // shows the second page, the keys after Ctrl+P still in the grid.
  clickAt(cell(0));
  if (shownPage(view, 1, 10000) != 1) clickAt(cell(0));
  EXPECT_EQ(1, shownPage(view, 1));
  EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == frame && focusOf(grid, grid, 0) == grid; }));
  sendKey(VK_CONTROL, false);
  pressKey('P');
  sendKey(VK_CONTROL, true);
  pressKey(VK_RIGHT);
  pressKey(VK_RETURN);
  EXPECT_EQ(2, shownPage(view, 2)) << "Ctrl+P in the grid opened the print dialog";
  EXPECT_EQ(nullptr, app.window("#32770", "Print", 0));

  // Reduce down to 40-pixel cells, where it stops, then Enlarge up to 233.
  // A landscape page fills the picture's width: the bitmap is the cell
  // width less 6, seen between the thumbnail's borders.
  int cellW = 100, cellH = 120;
  // The gap between a row's first two black runs: a thumbnail's left and
  // right borders (the view's page may have scrolled the grid).
  auto bitmapWidth = [&] {
    PanesShot shot = panesClient(grid);
    std::vector<int> seen(size_t(shot.w) + 1, 0);
    for (int y = 0; y < shot.h; ++y) {
      std::vector<int> runs = panesBlackRuns(shot, y);
      if (runs.size() >= 2) ++seen[size_t(runs[1] - runs[0] - 1)];
    }
    // The gap most rows show: the borders run down a bitmap's whole
    // height, a label's strokes a few rows only.
    return int(std::max_element(seen.begin(), seen.end()) - seen.begin());
  };
  std::vector<std::pair<UINT, int>> steps;
  for (int i = 0; i < 5; ++i) steps.push_back({32835, 0});
  for (int i = 0; i < 9; ++i) steps.push_back({32836, 0});
  for (auto& [command, unused] : steps) {
    (void)unused;
    if (command == 32835 ? cellW > 40 : cellW < 200) {
      double f = command == 32835 ? 0.8 : 1.25;
      cellW = int(cellW * f);
      cellH = int(cellH * f);
    }
    PostMessageA(pane, WM_COMMAND, command, 0);
    int seen = -1;
    EXPECT_TRUE(waitFor([&] {
      seen = bitmapWidth();
      return std::abs(seen - (cellW - 6)) <= 1;
    })) << (command == 32835 ? "Reduce" : "Enlarge") << " to " << cellW << ": bitmap " << seen;
  }
  EXPECT_EQ(233, cellW);
  saveShot(frame, "pages-enlarged");

  // The view back at page 1 with the focus: the red frame follows it and
  // covers the whole thumbnail (the whole page is in view).
  clickAt(screenPoint(view, (area.right - area.left) / 2, 5));
  EXPECT_TRUE(waitFor([&] { return focusOf(view, view, 0) == view; }));
  SendMessageA(view, msgGoToPage, 1, 0);
  PostMessageA(frame, WM_NULL, 0, 0);
  int zoomBefore = (int)SendMessageA(view, msgGetZoom, 0, 0);
  PanesShot s;
  RECT red{};
  ASSERT_TRUE(waitFor([&] {
    s = panesClient(grid);
    red = panesRedBox(s);
    return red.right > 100 && red.top < 6 + cellH;  // on the first cell
  }));
  std::vector<int> runs = panesBlackRuns(s, 6 + cellH / 2);
  ASSERT_GE(runs.size(), 2u);
  int bl = runs[0] + 1, bw = runs[1] - bl;  // bitmap left and width
  // Top and bottom borders on a column clear of the label and the drawing.
  int bt = -1, bh = -1, cx = bl + bw * 2 / 5;
  for (int y = 0; y < s.h && bh < 0; ++y)
    if (s.at(cx, y) == 0) {
      if (bt < 0) {
        bt = y + 1;
        while (s.at(cx, y + 1) == 0) ++y, ++bt;
      } else {
        bh = y - bt;
      }
    }
  ASSERT_GT(bh, 0);
  // The view shows the page's top left part: so does the frame.
  EXPECT_NEAR(bl, red.left, 2);
  EXPECT_NEAR(bt, red.top, 2);
  EXPECT_LT(red.right, bl + bw);

  // The bottom-right corner dragged past the top-left corner stops at a
  // tenth of the thumbnail; dragged back to a quarter of its width and
  // height and released, the view zooms to that part of the page.
  POINT corner = screenPoint(grid, red.right - 2, red.bottom - 2);
  POINT middle = screenPoint(grid, bl + bw / 4, bt + bh / 4);
  RECT tenth{};
  dragFromTo(corner, screenPoint(grid, bl - 40, bt - 40), 10, [&] {
    waitFor([&] {
      tenth = panesRedBox(panesClient(grid));
      return tenth.right - tenth.left < bw / 2;
    });
    saveShot(frame, "pages-frame-tenth");
    movePointer(middle, 6);
  });
  EXPECT_NEAR(bl, tenth.left, 2);
  EXPECT_NEAR(bw / 10, tenth.right - tenth.left, 3);
  EXPECT_NEAR(bh / 10, tenth.bottom - tenth.top, 3);
  int zoomAfter = 0;
  EXPECT_TRUE(waitFor([&] {
    zoomAfter = (int)SendMessageA(view, msgGetZoom, 0, 0);
    return zoomAfter >= zoomBefore * 3 / 2;
  })) << zoomBefore << " -> " << zoomAfter;
  EXPECT_TRUE(waitFor([&] { return focusOf(view, view, 0) == view; }));

  // The frame now shows the zoomed part; its move strip dragged far right
  // and down stops at the thumbnail's edges, and the view follows.
  ASSERT_TRUE(waitFor([&] {
    red = panesRedBox(panesClient(grid));
    return red.right > 0 && red.right - red.left < bw * 3 / 4;
  }));
  POINT strip = screenPoint(grid, (red.left + red.right) / 2, red.top + 6);
  RECT moved{};
  dragFromTo(strip, POINT{strip.x + 400, strip.y + 400}, 20, [&] {
    waitFor([&] {
      moved = panesRedBox(panesClient(grid));
      return moved.right >= bl + bw - 1 && moved.bottom >= bt + bh - 1;
    });
  });
  EXPECT_NEAR(bl + bw, moved.right, 2);
  EXPECT_NEAR(bt + bh, moved.bottom, 2);
  EXPECT_NEAR(red.right - red.left, moved.right - moved.left, 2);
  // After the view's move the frame, which follows the view again, stays
  // in that corner.
  PostMessageA(frame, WM_NULL, 0, 0);
  RECT after{};
  EXPECT_TRUE(waitFor([&] {
    after = panesRedBox(panesClient(grid));
    return focusOf(view, view, 0) == view && std::abs(after.right - (bl + bw)) <= 3 && std::abs(after.bottom - (bt + bh)) <= 3;
  })) << after.left << "," << after.top << "," << after.right << "," << after.bottom;
  saveShot(frame, "pages-frame-moved");

  // The frame of a selected thumbnail (clicked: selected, and the frame's
  // cell) dragged: the thumbnail keeps its selection's highlight while the
  // frame moves.
  COLORREF sys = GetSysColor(COLOR_HIGHLIGHT);
  const uint32_t highlight = (uint32_t(GetRValue(sys)) << 16) | (uint32_t(GetGValue(sys)) << 8) | GetBValue(sys);
  auto highlighted = [&] {
    PanesShot shot = panesClient(grid);
    return size_t(std::count(shot.px.begin(), shot.px.end(), highlight));
  };
  POINT first = screenPoint(grid, bl + bw / 2, bt + bh / 2);
  clickAt(first);
  size_t selectedBefore = 0;
  EXPECT_TRUE(waitFor([&] { return focusOf(grid, grid, 0) == grid && (selectedBefore = highlighted()) > 2000; }))
      << selectedBefore;
  ASSERT_TRUE(waitFor([&] {
    red = panesRedBox(panesClient(grid));
    return red.right > 0;
  }));
  strip = screenPoint(grid, (red.left + red.right) / 2, red.top + 6);
  // Towards the thumbnail's middle, where the frame has room to move.
  int dx = red.left > bl + bw / 2 ? -30 : 30, dy = red.top > bt + bh / 2 ? -30 : 30;
  size_t whileMoving = 0;
  RECT dragged{};
  dragFromTo(strip, POINT{strip.x + dx, strip.y + dy}, 6, [&] {
    EXPECT_TRUE(waitFor([&] {
      dragged = panesRedBox(panesClient(grid));
      return dragged.left != red.left || dragged.top != red.top;
    })) << "the frame did not move";
    whileMoving = highlighted();
    saveShot(frame, "pages-frame-selected");
  });
  EXPECT_GT(whileMoving, selectedBefore / 2) << "the thumbnail lost its highlight while its frame moved";
  EXPECT_EQ(0, app.closeAndWait());
  DeleteFileA(pdf.c_str());
}

}  // namespace
