// Docking of Pagora.exe's panes as a user does it, with the system's
// mouse: the pane group dragged onto the right marker of smart docking
// (markers on screen in the look's colours), Bookmarks dragged out by its
// tab to float and dropped on Pages' middle marker to tab with it again,
// auto-hide by the pin with the pane sliding out when its edge tab is
// pointed at and back when the pointer leaves, the layout found again
// after a restart and in the next document window; the Windows 2000 look
// drags an outline without markers, and a saved layout that floats a pane
// off the screen opens with the pane on it.
#include <algorithm>

#include "PagoraDriver.h"

using namespace pagoratest;

namespace {

void dockSetLook(int look) {
  HKEY k;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(profileKey) + "\\Workspace").c_str(), 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
  DWORD v = (DWORD)look;
  RegSetValueExA(k, "ApplicationLook", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(k);
}

// The active document window of the frame.
HWND dockChild(HWND frame) {
  std::vector<HWND> clients = childrenOfClass(frame, "MDIClient");
  return clients.empty() ? nullptr : (HWND)SendMessageA(clients[0], WM_MDIGETACTIVE, 0, 0);
}

struct DockThreadFind {
  int id;
  HWND found;
};

BOOL CALLBACK dockVisitThread(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<DockThreadFind*>(lp);
  if (!IsWindowVisible(w)) return TRUE;
  if (HWND p = pgwin::findChildWindow(w, [&](HWND c) { return GetDlgCtrlID(c) == f->id; })) {
    f->found = p;
    return FALSE;
  }
  return TRUE;
}

// A pane window (32825 Bookmarks, 32827 Pages) of the active document
// window, or of a floating window of the viewer.
HWND dockPane(HWND frame, int id) {
  if (HWND child = dockChild(frame))
    if (HWND p = pgwin::findChildWindow(child, [&](HWND c) { return GetDlgCtrlID(c) == id; })) return p;
  DockThreadFind f{id, nullptr};
  EnumThreadWindows(GetWindowThreadProcessId(frame, nullptr), dockVisitThread, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

RECT dockClientOnScreen(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

struct DockTopFind {
  DWORD pid;
  const char* cls;
  std::vector<HWND> found;
};

BOOL CALLBACK dockVisitTop(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<DockTopFind*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char name[64];
  GetClassNameA(w, name, sizeof name);
  if (pid == f->pid && IsWindowVisible(w) && lstrcmpA(name, f->cls) == 0) f->found.push_back(w);
  return TRUE;
}

// Visible top-level windows of the viewer of a class.
std::vector<HWND> dockTopWindows(HWND frame, const char* cls) {
  DockTopFind f{0, cls, {}};
  GetWindowThreadProcessId(frame, &f.pid);
  EnumWindows(dockVisitTop, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// The auto-hide strip on an edge of a document window: a shown child 24
// pixels across.
HWND dockStrip(HWND child) {
  return pgwin::findChildWindow(child, [&](HWND c) {
    RECT r;
    GetClientRect(c, &r);
    return GetParent(c) == child && IsWindowVisible(c) && r.right == 24 && r.bottom > 100;
  });
}

// Points at an edge tab until its pane has slid out (Wine drops a
// pointer move now and then: the pointer comes again, as it must rest on
// the tab anyway).
bool dockPointAt(POINT tab, HWND group) {
  for (DWORD start = GetTickCount(), i = 0; GetTickCount() - start < hangLimit; ++i) {
    pointerTo(POINT{tab.x, tab.y + (LONG)(i % 4) * 3});
    if (waitFor([&] { return IsWindowVisible(group) != FALSE; }, 1500)) return true;
  }
  return false;
}

// Clicks until the click has had its effect (the same race).
template <class Pred>
bool dockClickUntil(POINT at, Pred done) {
  for (int i = 0; i < 3; ++i) {
    clickAt(at);
    if (waitFor(done, 10000)) return true;
  }
  return false;
}

// A drag that rests a moment at its end: a few small moves there before
// the button goes up, so that a pointer move Wine delivers late is one of
// them. Repeated until it has had its effect (a press may land where the
// pointer was before); from() is asked again each time.
void dockRest(POINT to) {
  for (int k = 0; k < 3; ++k) {
    sendMouseAt({to.x + (k % 2 ? 2 : -2), to.y});
    Sleep(30);
  }
  sendMouseAt(to);
  Sleep(60);
}

template <class From, class Pred>
bool dockDragUntil(From from, POINT to, Pred done) {
  for (int i = 0; i < 3; ++i) {
    dragFromTo(from(), to, 10, [&] { dockRest(to); });
    if (waitFor(done, 10000)) return true;
  }
  return false;
}

size_t dockCount(const std::vector<uint32_t>& px, uint32_t rgb) { return size_t(std::count(px.begin(), px.end(), rgb)); }

// The look 216's pane caption and marker colours.
constexpr uint32_t caption216 = 0x464646, markerBack216 = 0x535353;

TEST(PagoraDockTest, SmartDockingFloatTabsAutoHideAndTheLayoutKept) {
  freshProfile(false);
  dockSetLook(216);
  std::string doc = dataFile("control/find.pdf");
  {
    Pagora app("\"" + doc + "\"");
    HWND frame;
    ASSERT_NE(nullptr, openedView(app, &frame));
    MoveWindow(frame, 0, 0, 1000, 760, TRUE);
    HWND child = dockChild(frame), bookmarks = dockPane(frame, 32825), pages = dockPane(frame, 32827);
    ASSERT_TRUE(child && bookmarks && pages);
    ASSERT_TRUE(waitFor([&] { return dockStrip(child) == nullptr && IsWindowVisible(GetParent(bookmarks)); }));
    HWND group = GetParent(bookmarks), control = childrenOfClass(frame, "ZPdfView")[0];
    EXPECT_EQ(group, GetParent(pages));
    RECT cr = dockClientOnScreen(child);
    EXPECT_EQ(cr.left, windowRect(group).left);

    // The group by its caption onto the right marker: the markers show in
    // the look's colours, the one under the pointer lit.
    POINT to{cr.right - 8 - 16, (cr.top + cr.bottom) / 2};
    size_t markers = 0, lit = 0, plain = 0;
    dragFromTo(screenPoint(group, 60, 9), to, 12, [&] {
      dockRest(to);
      // Once the drag has reached the viewer and the screen shows it.
      waitFor([&] {
        std::vector<HWND> shown = dockTopWindows(frame, "fwDockMarker");
        markers = shown.size(), lit = 0, plain = 0;
        for (HWND m : shown) {
          std::vector<uint32_t> px = screenPixels(windowRect(m));
          lit += dockCount(px, caption216) > px.size() / 2;
          plain += dockCount(px, markerBack216) > px.size() / 2;
        }
        return markers >= 4 && lit == 1 && plain >= 3;
      });
      saveShot(frame, "dock_markers");
    });
    EXPECT_GE(markers, 4u);
    EXPECT_EQ(1u, lit);
    EXPECT_GE(plain, 3u);
    ASSERT_TRUE(waitFor([&] { return windowRect(group).right == cr.right; })) << windowRect(group).right;
    EXPECT_TRUE(dockTopWindows(frame, "fwDockMarker").empty());
    EXPECT_TRUE(waitFor([&] { return windowRect(group).left == windowRect(control).right; }));
    saveShot(frame, "dock_right");

    // Bookmarks out by its tab into the view: it floats alone.
    RECT gr = dockClientOnScreen(group);
    POINT drop{cr.left + 200, cr.top + 200};
    HWND mini = nullptr;
    ASSERT_TRUE(dockDragUntil([&] { return POINT{gr.left + 30, gr.bottom - 11}; }, drop, [&] {
      mini = GetAncestor(bookmarks, GA_ROOT);
      return mini != frame && IsWindowVisible(mini) && IsWindowVisible(bookmarks);
    }));
    // On the screen, wherever Wine's last pointer move put it.
    RECT floated = windowRect(mini), screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_TRUE(PtInRect(&screen, POINT{floated.left + 20, floated.top + 10}));
    EXPECT_NE(GetParent(bookmarks), GetParent(pages));
    EXPECT_TRUE(IsWindowVisible(bookmarks));
    EXPECT_EQ(cr.right, windowRect(GetParent(pages)).right);
    saveShot(frame, "dock_float");

    // Its caption onto the middle of Pages' diamond: one group again.
    RECT pr = windowRect(GetParent(pages));
    POINT centre{(pr.left + pr.right) / 2, (pr.top + pr.bottom) / 2};
    ASSERT_TRUE(dockDragUntil(
        [&] {
          RECT mr = windowRect(mini);
          return POINT{mr.left + 40, mr.top + 10};
        },
        centre, [&] { return GetParent(bookmarks) == GetParent(pages); }));
    EXPECT_TRUE(waitFor([&] { return !IsWindow(mini); }));
    group = GetParent(pages);
    EXPECT_TRUE(IsWindowVisible(bookmarks));  // the dropped pane in front
    EXPECT_EQ(cr.right, windowRect(group).right);

    // The pin: a tab on the right edge, the view takes the room.
    RECT g = dockClientOnScreen(group);
    HWND strip = nullptr;
    ASSERT_TRUE(dockClickUntil(POINT{g.right - 25, g.top + 9}, [&] { return (strip = dockStrip(child)) != nullptr; }));
    EXPECT_FALSE(IsWindowVisible(group));
    RECT sr = windowRect(strip);
    EXPECT_EQ(cr.right, sr.right);
    EXPECT_TRUE(waitFor([&] { return sr.left == windowRect(control).right; })) << windowRect(control).right;
    saveShot(frame, "dock_autohide");
    // Pointing at its first tab slides Bookmarks out over the view.
    ASSERT_TRUE(dockPointAt(POINT{sr.left + 12, sr.top + 30}, group));
    RECT slid{};
    ASSERT_TRUE(waitFor([&] {
      slid = windowRect(group);
      return IsWindowVisible(group) && slid.right - slid.left >= 160;
    }));
    EXPECT_EQ(sr.left, slid.right);
    EXPECT_LT(slid.left, windowRect(control).right);
    std::vector<uint32_t> cap;
    EXPECT_TRUE(waitFor([&] {
      cap = screenPixels(RECT{slid.left + 10, slid.top + 4, slid.left + 40, slid.top + 14});
      return dockCount(cap, caption216) > cap.size() / 2;
    })) << dockCount(cap, caption216);
    saveShot(frame, "dock_slid");
    // The pointer leaves: it slides back.
    pointerTo(POINT{cr.left + 100, cr.top + 300});
    EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(group); }));
    // Slid out again, then the pin docks it on the right.
    ASSERT_TRUE(dockPointAt(POINT{sr.left + 12, sr.top + 30}, group));
    ASSERT_TRUE(waitFor([&] { return windowRect(group).right - windowRect(group).left >= 160; }));
    g = dockClientOnScreen(group);
    ASSERT_TRUE(dockClickUntil(POINT{g.right - 25, g.top + 9}, [&] { return dockStrip(child) == nullptr; }));
    pointerTo(POINT{cr.left + 100, cr.top + 300});
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(group));
    EXPECT_EQ(cr.right, windowRect(group).right);
    EXPECT_EQ(0, app.closeAndWait());
  }
  // The next start, and its next document window, find it on the right.
  {
    Pagora app("\"" + doc + "\"");
    HWND frame;
    ASSERT_NE(nullptr, openedView(app, &frame));
    MoveWindow(frame, 0, 0, 1000, 760, TRUE);
    for (int window = 0; window < 2; ++window) {
      HWND child = dockChild(frame);
      RECT cr = dockClientOnScreen(child);
      HWND bookmarks = dockPane(frame, 32825), pages = dockPane(frame, 32827);
      ASSERT_TRUE(bookmarks && pages);
      EXPECT_TRUE(waitFor([&] { return windowRect(GetParent(bookmarks)).right == cr.right; })) << window;
      EXPECT_EQ(GetParent(bookmarks), GetParent(pages));
      if (window == 0) {
        SendMessageA(frame, WM_COMMAND, 57648, 0);  // New Window
        ASSERT_TRUE(waitFor([&] { return dockChild(frame) != child; }));
      }
    }
    EXPECT_EQ(0, app.closeAndWait());
  }
}

TEST(PagoraDockTest, PlainOutlineInWindows2000AndAnOffScreenLayout) {
  freshProfile(false);
  dockSetLook(210);
  // Bookmarks floating far off every screen, Pages docked on the left.
  setRegText(HKEY_CURRENT_USER, std::string(profileKey) + "\\DockingPanes", "Layout",
             "PaneLayout 1\ngroup 1 1 0 0 0 160 100 5000 5000 5250 5400 32825 32825\n"
             "group 2 0 0 0 0 160 100 0 0 0 0 32827 32827\n");
  Pagora app("\"" + dataFile("control/find.pdf") + "\"");
  HWND frame;
  ASSERT_NE(nullptr, openedView(app, &frame));
  MoveWindow(frame, 0, 0, 1000, 760, TRUE);
  HWND bookmarks = dockPane(frame, 32825), pages = dockPane(frame, 32827), child = dockChild(frame);
  ASSERT_TRUE(bookmarks && pages && child);
  HWND mini = GetAncestor(bookmarks, GA_ROOT);
  ASSERT_NE(frame, mini);
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(mini) != FALSE; }));
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, mr = windowRect(mini), both;
  EXPECT_TRUE(IntersectRect(&both, &screen, &mr) && EqualRect(&both, &mr)) << mr.left << "," << mr.top;
  EXPECT_EQ(250, mr.right - mr.left);

  // Pages dragged to the right edge: an outline, no markers; it docks.
  RECT cr = dockClientOnScreen(child);
  HWND group = GetParent(pages);
  size_t markers = 9, outlines = 0;
  POINT edge{cr.right - 6, (cr.top + cr.bottom) / 2};
  dragFromTo(screenPoint(group, 60, 9), edge, 12, [&] {
    dockRest(edge);
    // Markers would show with the outline.
    waitFor([&] { return (outlines = dockTopWindows(frame, "fwDockOutline").size()) == 1; });
    markers = dockTopWindows(frame, "fwDockMarker").size();
    saveShot(frame, "dock_outline");
  });
  EXPECT_EQ(0u, markers);
  EXPECT_EQ(1u, outlines);
  EXPECT_TRUE(waitFor([&] { return windowRect(GetParent(pages)).right == cr.right; }));
  EXPECT_TRUE(dockTopWindows(frame, "fwDockOutline").empty());
  // Its floating window's close button hides Bookmarks; the View menu's
  // command brings it back on the screen.
  RECT mc = dockClientOnScreen(mini);
  clickAt(POINT{mc.right - 12, mc.top + 10});
  ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(mini); }));
  SendMessageA(frame, WM_COMMAND, 32825, 0);
  EXPECT_TRUE(waitFor([&] { return IsWindowVisible(GetAncestor(bookmarks, GA_ROOT)) != FALSE; }));
  EXPECT_EQ(0, app.closeAndWait());
}

}  // namespace
