// The toolbars of Pagora.exe docked as a user docks them, with the
// system's mouse: the Zoom toolbar dragged by its gripper to the left
// edge, the Rotate toolbar to the bottom, Zoom floated by a double-click
// on its gripper and docked back by one on its caption; the same layout
// after a restart; a hostile saved layout still opens a usable window, and
// a bar kept floating over the frame comes up above it.
#include <algorithm>

#include "PagoraDriver.h"
#include "viewer/framework/BarState.h"
#include "tests/viewer_framework/Shots.h"

using namespace pagoratest;

namespace {

void barsSetDword(const std::string& section, const char* name, DWORD value) {
  HKEY k;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(profileKey) + "\\" + section).c_str(), 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

std::string barsRectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The area of the document windows (the frame's MDI client).
HWND barsDocuments(HWND frame) {
  std::vector<HWND> mdi = childrenOfClass(frame, "MDIClient");
  return mdi.empty() ? nullptr : mdi[0];
}

// Docked on the left: a column at the frame's left edge, the documents
// to its right; its buttons drawn (more than the face colour inside).
// The viewer moves the bar in steps (into the side's strip, to its place
// in the column, then the documents beside it) and paints it after, so the
// test waits for the whole of that state and reports what it saw last: a
// second look could catch the next repaint.
void barsExpectLeft(HWND frame, HWND zoom, const char* when) {
  SCOPED_TRACE(when);
  HWND documents = barsDocuments(frame);
  ASSERT_NE(nullptr, documents);
  RECT z{}, d{};
  size_t coloured = 0, all = 0;
  bool seen = waitFor([&] {
    z = windowRect(zoom);
    d = windowRect(documents);
    // Coloured pixels: the pictures of its buttons, not the grey of the
    // drag outline or the face colour of an unpainted bar.
    std::vector<uint32_t> px = pgwin::screenPixels(z);
    coloured = (size_t)std::count_if(px.begin(), px.end(), [](uint32_t p) {
      int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      return std::max({r, g, b}) - std::min({r, g, b}) > 40;
    });
    all = px.size();
    return z.bottom - z.top > z.right - z.left && z.left - screenPoint(frame, 0, 0).x <= 8 && d.left >= z.right &&
           coloured > all / 50;
  }, hangLimit);
  EXPECT_TRUE(seen) << "bar " << barsRectText(z) << ", documents " << barsRectText(d) << ", frame's client at "
                    << screenPoint(frame, 0, 0).x << ", " << coloured << " of " << all << " pixels coloured";
}

// Docked at the bottom: between the documents and the status bar.
void barsExpectBottom(HWND frame, HWND rotate, const char* when) {
  SCOPED_TRACE(when);
  std::vector<HWND> status = childrenOfClass(frame, STATUSCLASSNAMEA);
  ASSERT_FALSE(status.empty());
  HWND documents = barsDocuments(frame);
  ASSERT_NE(nullptr, documents);
  RECT r{}, s{}, d{};
  bool seen = waitFor([&] {
    r = windowRect(rotate);
    s = windowRect(status[0]);
    d = windowRect(documents);
    return r.bottom <= s.top && s.top - r.bottom <= 8 && r.top >= d.bottom;
  }, hangLimit);
  EXPECT_TRUE(seen) << "bar " << barsRectText(r) << ", status bar " << barsRectText(s) << ", documents "
                    << barsRectText(d);
}

TEST(PagoraBarsTest, DockFloatDockBackAndKeepAcrossStarts) {
  const std::string doc = dataFile("control/find.pdf");
  HWND frame = nullptr;
  {
    Pagora app = freshStart(doc);
    HWND control = openedView(app, &frame);
    ASSERT_NE(nullptr, control);
    SetWindowPos(frame, nullptr, 10, 10, 900, 640, SWP_NOZORDER);
    HWND zoom = childWithId(frame, TOOLBARCLASSNAMEA, 59394);
    HWND rotate = childWithId(frame, TOOLBARCLASSNAMEA, 59396);
    ASSERT_NE(nullptr, zoom);
    ASSERT_NE(nullptr, rotate);
    RECT client;
    GetClientRect(frame, &client);

    // Zoom to the left edge by its gripper.
    RECT z = windowRect(zoom);
    dragFromTo({z.left - 4, (z.top + z.bottom) / 2}, screenPoint(frame, 3, client.bottom / 2), 10);
    barsExpectLeft(frame, zoom, "dragged");
    fwtest::saveShot(frame, "pagora_left");
    // Its zoom box is hidden in the column.
    HWND box = childWithId(zoom, "Edit", 329);
    EXPECT_TRUE(box == nullptr || !IsWindowVisible(box));

    // Rotate to the bottom, just above the status bar.
    std::vector<HWND> status = childrenOfClass(frame, STATUSCLASSNAMEA);
    ASSERT_FALSE(status.empty());
    RECT s = windowRect(status[0]), r = windowRect(rotate);
    dragFromTo({r.left - 4, (r.top + r.bottom) / 2}, {(s.left + s.right) / 2, s.top - 3}, 10);
    barsExpectBottom(frame, rotate, "dragged");
    fwtest::saveShot(frame, "pagora_left_bottom");

    // A double-click on Zoom's gripper floats it in a small window of its
    // own, one line with its zoom box again.
    z = windowRect(zoom);
    doubleClickAt({(z.left + z.right) / 2, z.top - 4});
    HWND mini = app.window("fwWindow", "Zoom", hangLimit);
    ASSERT_NE(nullptr, mini);
    EXPECT_TRUE(waitFor([&] { return GetParent(zoom) == mini; }));
    EXPECT_EQ(frame, GetWindow(mini, GW_OWNER));
    EXPECT_TRUE(GetWindowLongA(mini, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    z = windowRect(zoom);
    EXPECT_GT(z.right - z.left, z.bottom - z.top);
    box = childWithId(zoom, "Edit", 329);
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(IsWindowVisible(box));
    // The documents take the left side back.
    HWND mdi = childrenOfClass(frame, "MDIClient")[0];
    EXPECT_TRUE(waitFor([&] { return windowRect(mdi).left - screenPoint(frame, 0, 0).x < 4; }, hangLimit));
    // A double-click on its caption docks it back at the left.
    RECT m = windowRect(mini);
    doubleClickAt({m.left + 30, m.top + 12});
    EXPECT_TRUE(waitFor([&] { return GetParent(zoom) != mini && !IsWindowVisible(mini); }));
    barsExpectLeft(frame, zoom, "docked back");
    EXPECT_EQ(0, app.closeAndWait());
  }
  EXPECT_EQ("2,0,", regText(HKEY_CURRENT_USER, std::string(profileKey) + "\\Toolbar-59394", "Dock").substr(0, 4));

  // The next start shows the same layout.
  {
    Pagora app("\"" + doc + "\"");
    HWND control = openedView(app, &frame);
    ASSERT_NE(nullptr, control);
    HWND zoom = childWithId(frame, TOOLBARCLASSNAMEA, 59394);
    HWND rotate = childWithId(frame, TOOLBARCLASSNAMEA, 59396);
    ASSERT_NE(nullptr, zoom);
    ASSERT_NE(nullptr, rotate);
    barsExpectLeft(frame, zoom, "restarted");
    barsExpectBottom(frame, rotate, "restarted");
    EXPECT_EQ(0, app.closeAndWait());
  }

  // A hostile saved layout: sides and rows that do not exist, offsets far
  // out, a floating bar far off the screen, a broken floating place. The
  // window opens with every bar reachable.
  const std::string key = std::string(profileKey) + "\\";
  setRegText(HKEY_CURRENT_USER, key + "Toolbar-59394", "Dock", "7,99,-4");
  setRegText(HKEY_CURRENT_USER, key + "Toolbar-59395", "Dock", "2,31,30000");
  setRegText(HKEY_CURRENT_USER, key + "Toolbar-59392", "Float", "99999,-99999,300");
  barsSetDword("Toolbar-59392", "Floating", 1);
  setRegText(HKEY_CURRENT_USER, key + "Toolbar-59397", "Float", "x,y");
  barsSetDword("Toolbar-59397", "Floating", 1);
  setRegText(HKEY_CURRENT_USER, key + "Toolbar-59396", "Buttons", "99999,,");
  // And the Find bar floating over the frame: it comes up above it.
  setRegText(HKEY_CURRENT_USER, key + "Toolbar-59393", "Float", "200,200,150");
  barsSetDword("Toolbar-59393", "Floating", 1);
  {
    Pagora app("\"" + doc + "\"");
    HWND control = openedView(app, &frame);
    ASSERT_NE(nullptr, control);
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND find = app.window("fwWindow", "Find", hangLimit);
    ASSERT_NE(nullptr, find);
    EXPECT_EQ(frame, GetWindow(find, GW_OWNER));
    RECT f = windowRect(find);
    EXPECT_TRUE(overlaps(f, windowRect(frame)));
    auto above = [&] {
      for (HWND w = GetWindow(frame, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
        if (w == find) return true;
      return false;
    };
    EXPECT_TRUE(above());
    // On the screen its caption shows (the look's caption colour), not
    // the frame's bars or page under it.
    POINT onCaption{f.left + 20, f.top + 10};
    EXPECT_EQ(find, WindowFromPoint(onCaption));
    std::vector<uint32_t> cap;
    EXPECT_TRUE(waitFor([&] {
      cap = pgwin::screenPixels(RECT{f.left + 8, f.top + 6, f.left + 40, f.top + 16});
      return (size_t)std::count(cap.begin(), cap.end(), 0x464646u) > cap.size() / 2;
    })) << std::hex << (cap.empty() ? 0u : cap[0]);
    fwtest::saveShot(frame, "pagora_floating_find");
    HWND mini = app.window("fwWindow", "Standard", hangLimit);
    ASSERT_NE(nullptr, mini);
    RECT m = windowRect(mini);
    EXPECT_GE(m.left, screen.left);
    EXPECT_GE(m.top, screen.top);
    EXPECT_LE(m.right, screen.right);
    EXPECT_LE(m.bottom, screen.bottom);
    EXPECT_TRUE(IsWindowVisible(mini));
    RECT fc;
    GetClientRect(frame, &fc);
    MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&fc), 2);
    for (int id : {59394, 59395, 59396, 59397}) {
      HWND bar = childWithId(frame, TOOLBARCLASSNAMEA, id);
      ASSERT_NE(nullptr, bar) << id;
      RECT b = windowRect(bar);
      RECT inside;
      EXPECT_TRUE(IntersectRect(&inside, &b, &fc) && EqualRect(&inside, &b)) << id;
      EXPECT_TRUE(IsWindowVisible(bar)) << id;
    }
    EXPECT_EQ(0, app.closeAndWait());
  }
  // Closed while Standard floated: it is kept floating where it showed
  // (its floating window went before the frame saved the bars).
  EXPECT_EQ(1, regInt(HKEY_CURRENT_USER, key + "Toolbar-59392", "Floating", 0));
  int at[3];
  ASSERT_TRUE(fw::parseIntList(regText(HKEY_CURRENT_USER, key + "Toolbar-59392", "Float"), 3, at));
  EXPECT_GE(at[0], 0);
  EXPECT_LT(at[0], GetSystemMetrics(SM_CXSCREEN));
  EXPECT_GE(at[1], 0);
  EXPECT_GT(at[2], 16);
}

}  // namespace
