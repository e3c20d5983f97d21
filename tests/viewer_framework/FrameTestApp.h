/*
 * A small document application on the framework that the window tests drive, with its shared test
 * state held in function-local statics (an event log, flags and counters). TestApp::initInstance
 * registers one template that makes a TextDoc, a TextChild and a TextView, then makes a MainFrame,
 * loads it and opens the command line's files. The command handlers, set up in each constructor,
 * append lines to events() so a test can see which level of the route answered.
 * MainFrame::onCreate reads withRibbon() and failingStep() while the frame's window is being made,
 * so a test must set them before startInstance.
 */
#pragma once
// A small document application on the framework, for the window tests:
// text documents in tabbed child frames, a handler for a test command at
// each level of the route, update handlers of every kind.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "viewer/framework/Application.h"
#include "viewer/framework/CommandIds.h"
#include "viewer/framework/DockPane.h"
#include "viewer/framework/Document.h"
#include "viewer/framework/Frame.h"
#include "viewer/framework/MenuBar.h"
#include "viewer/framework/Ribbon.h"
#include "viewer/framework/StatusBar.h"
#include "viewer/framework/Toolbar.h"

namespace fwtest {

// One log shared by every class here and by the tests; nothing clears it but the tests themselves.
inline std::vector<std::string>& events() {
  static std::vector<std::string> log;
  return log;
}

class TextDoc : public fw::Document {
 public:
  std::string content;
  // Counts command 1007; the update handler checks 1007 when the count is odd, so one 1007 gives 1
  // % 2 = 1 and the item shows checked.
  int counter = 0;
  TextDoc() {
    onCommand(1002, [this](uint32_t) { events().push_back("doc " + title()); });
    onCommand(1007, [this](uint32_t) { ++counter; });
    onCommandUpdate(1007, [this](fw::CommandState& s) { s.setCheck(counter % 2); });
    onCommandUpdate(1008, [](fw::CommandState& s) { s.enable(false); });  // the view decides first
  }
  // Tests look for this line to learn that a document object was freed.
  ~TextDoc() override { events().push_back("deleted " + title()); }
  // Reads the file in blocks of up to 256 bytes and appends them, so a 600-byte file arrives as
  // 256, 256 and 88; only a failed open reports failure, and an empty file gives empty content.
  bool onOpenDocument(const std::string& path) override {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
    std::fclose(f);
    return true;
  }
};

class TextView : public fw::View {
 public:
  int updates = 0;
  // Stays -1 until the first onUpdate.
  intptr_t lastHint = -1;
  TextView() {
    onCommand(1001, [this](uint32_t) { events().push_back("view " + document()->title()); });
    onCommandUpdate(1008, [this](fw::CommandState& s) { s.setRadio(true); });
  }
  TextDoc* doc() const { return static_cast<TextDoc*>(document()); }
  void onUpdate(View* sender, intptr_t hint, intptr_t arg) override {
    ++updates;
    lastHint = hint;
    View::onUpdate(sender, hint, arg);
  }
  void onDraw(HDC dc) override {
    RECT rc = clientRect();
    HBRUSH b = CreateSolidBrush(RGB(250, 250, 235));
    FillRect(dc, &rc, b);
    DeleteObject(b);
    SetBkMode(dc, TRANSPARENT);
    // With no document the view is only filled, and no text is drawn.
    std::string t = doc() ? doc()->content : std::string();
    DrawTextA(dc, t.c_str(), (int)t.size(), &rc, DT_LEFT | DT_TOP | DT_NOPREFIX);
  }
};

// The main frame carries the ribbon instead of toolbars when this is set.
inline bool& withRibbon() {
  static bool on = false;
  return on;
}

// Child frames get two tabbed panes when this is set.
inline bool& withPanes() {
  static bool on = false;
  return on;
}

class TestPane : public fw::DockPane {
 public:
  int idlePasses = 0;
  fw::ToolBar bar;
  HWND list = nullptr;
  TestPane() {
    onCommand(32830, [this](uint32_t) { events().push_back("pane " + title()); });
    onCommand(40001, [this](uint32_t) { events().push_back("pane menu " + title()); });
  }
  // Makes the pane, then its toolbar and a list box as children of the pane's window, then lays
  // them out in the client area; the pane or toolbar failing returns false, which fails the child
  // frame's client.
  bool build(fw::DockManager* dock, UINT id, const std::string& name) {
    if (!createPane(dock, id, name)) return false;
    if (!bar.createOwned(hwnd(), 334, {32830}, this)) return false;
    setPaneToolBar(&bar);
    list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 10, 10,
                           hwnd(), (HMENU)100, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)(name + " entry").c_str());
    RECT rc = clientRect();
    layoutContent(rc);
    return true;
  }
  void onIdleUpdate() override { ++idlePasses; }
};

class TextChild : public fw::MdiChildFrame {
 public:
  fw::DockManager dock;
  TestPane bookmarks, pages;
  // Reaches the group through the bookmarks pane, which addGroup in onCreateClient puts into one;
  // with withPanes() off no group is made here.
  fw::PaneGroup& group() { return *bookmarks.group(); }
  TextChild() {
    onCommand(1003, [this](uint32_t) { events().push_back("child " + frameTitle()); });
    onCommandUpdate(1009, [this](fw::CommandState& s) { s.setText("Text of " + frameTitle()); });
    onCommand(32825, [this](uint32_t) { bookmarks.showPane(!bookmarks.isPaneVisible()); });
    onCommand(32827, [this](uint32_t) { pages.showPane(!pages.isPaneVisible()); });
    // hwnd() is tested first so a pane that was never built shows unchecked.
    onCommandUpdate(32825, [this](fw::CommandState& s) { s.setCheck(bookmarks.hwnd() && bookmarks.isPaneVisible()); });
    onCommandUpdate(32827, [this](fw::CommandState& s) { s.setCheck(pages.hwnd() && pages.isPaneVisible()); });
  }
  // With withPanes() set, the dock and both panes are made before the base client, and the saved
  // layout is loaded from the application's profile when an application exists; a false return
  // here makes the child frame's creation fail.
  bool onCreateClient(CREATESTRUCTA* cs, fw::CreateContext* ctx) override {
    if (withPanes()) {
      dock.create(this);
      if (!bookmarks.build(&dock, 32825, "Bookmarks") || !pages.build(&dock, 32827, "Pages")) return false;
      dock.addGroup({&bookmarks, &pages}, fw::DockEdge::left, 160);
      if (fw::Application* app = fw::Application::instance()) dock.loadState(app->profile());
    }
    return fw::MdiChildFrame::onCreateClient(cs, ctx);
  }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Saves the layout and tells the dock the frame is going before the base handler runs, while
    // the panes are still there.
    if (msg == WM_DESTROY && dock.frame()) {
      if (fw::Application* app = fw::Application::instance()) dock.saveState(app->profile());
      dock.frameDestroying();
    }
    return fw::MdiChildFrame::windowProc(msg, wParam, lParam);
  }
};

// Sixteen-pixel squares of distinct colours, one per command, as the
// toolbar images.
inline HBITMAP testImageStrip(int count) {
  // Builds a strip count squares wide and 16 high on a light grey ground, each square inset by 2
  // pixels; square 1 is RGB(40, 175, 90). The bitmap is deselected before the memory DC is
  // deleted, and the caller owns it.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 16 * count, 16);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 16 * count, 16};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  for (int i = 0; i < count; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(40 * (i % 6), 200 - 25 * (i % 8), 60 + 30 * (i % 5)));
    RECT r{16 * i + 2, 2, 16 * i + 14, 14};
    FillRect(mem, &r, b);
    DeleteObject(b);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return bmp;
}

// The step of the main frame's making that fails (none when empty): "menu
// bar", "bar row", "toolbars", "status bar", "ribbon".
inline std::string& failingStep() {
  static std::string step;
  return step;
}
// Main frames deleted so far.
inline int& framesDeleted() {
  // Raised by ~MainFrame, so a test can tell that a frame that failed to be made was deleted
  // exactly once.
  static int n = 0;
  return n;
}

class MainFrame : public fw::MdiFrame {
 public:
  fw::MenuBar menuBar;
  fw::StatusBar status;
  fw::BarRow row;
  fw::ToolBar standard, pages;
  fw::RibbonBar ribbon;
  fw::RibbonStatusBar ribbonStatus;
  bool statusShown = true;
  std::string pageText = "1";
  int resets = 0;
  std::vector<fw::ToolBar*> userBars;
  MainFrame() {
    onCommand(1004, [](uint32_t) { events().push_back("main"); });
    onCommand(328, [this](uint32_t) {
      events().push_back("page box " + pages.edit(328)->text());
    });
    // Enabled only with an active child; the edit's text is not overwritten while the user types
    // in it.
    onCommandUpdate(328, [this](fw::CommandState& s) {
      s.enable(activeChild() != nullptr);
      if (fw::ToolbarEdit* e = pages.edit(328)) e->setTextUnlessFocused(pageText);
    });
    onCommand(320, [this](uint32_t) {
      auto* d = new fw::CustomizeDialog(&row);
      d->createModeless(hwnd());
      customize = d;
    });
    // Feeds status pane 325, the second pane of the status bar, with the active document's title.
    onCommandUpdate(325, [this](fw::CommandState& s) {
      fw::Document* d = activeDocument();
      s.enable(d != nullptr);
      if (d) s.setText("doc " + d->title());
    });
  }
  ~MainFrame() override { ++framesDeleted(); }
  // Each step's failingStep test runs before the real call, so the named step fails and the bars
  // made before it remain; for "toolbars" the menu bar, row and standard bar exist when -1 ends
  // the creation. The ribbon path skips every other step.
  int onCreate(CREATESTRUCTA* cs) override {
    if (fw::MdiFrame::onCreate(cs) < 0) return -1;
    auto fails = [](const char* step) { return failingStep() == step; };
    if (withRibbon()) {
      enableMdiTabs(true);
      return !fails("ribbon") && buildRibbon() ? 0 : -1;
    }
    if (fails("menu bar") || !menuBar.createMenuBar(this)) return -1;
    if (fails("bar row") || !row.createRow(this)) return -1;
    // Needs the row made on the line above.
    menuBar.joinDockSite(&row);
    // Ids take squares by position: 57601 gets square 0 and 1003 square 7.
    std::vector<uint32_t> images{57601, 57607, 1001, 1007, 32783, 32782, 1002, 1003};
    HBITMAP strip = testImageStrip((int)images.size());
    fw::CommandImages::instance().addStrip(strip, images);
    DeleteObject(strip);
    if (!standard.createBar(&row, 59392, {57601, 57607, 0, 1001, 1007, 0, 32783, 32782}, "Standard")) return -1;
    if (fails("toolbars") || !pages.createBar(&row, 32843, {1002, 328, 1003}, "Page Navigation")) return -1;
    standard.addCustomizeButton(320, "Customize...");
    pages.addCustomizeButton(320, "Customize...");
    if (fails("status bar") || !status.createBar(this, {0, 325})) return -1;
    enableMdiTabs(true);
    enableWindowsDialog(321, "&Windows...");
    acceptDroppedFiles(true);
    return 0;
  }
  // Chooses by bar id: the standard bar (59392) gets drop-downs on 32783 and 32782 that log "drop
  // <id>", and the page bar (32843) has button 328 replaced by a 50-wide edit.
  void onToolbarReset(fw::ToolBar* bar) override {
    ++resets;
    auto history = [](fw::ToolBar*, uint32_t id, const RECT&) { events().push_back("drop " + std::to_string(id)); };
    if (bar->barId() == 59392) {
      bar->setDropDown(32783, history, "&Previous");
      bar->setDropDown(32782, history, "&Next");
    } else if (bar->barId() == 32843) {
      bar->replaceWithEdit(328, 50, true);
    }
  }
  void onUserToolbarCreated(fw::ToolBar* bar) override { userBars.push_back(bar); }
  // Fails if the ribbon or its status bar cannot be made; the handlers for 59393, 123, 124 and 210
  // to 218 are registered only here, so only a ribbon frame answers them.
  bool buildRibbon() {
    if (!ribbon.createRibbon(this) || !ribbonStatus.createBar(this)) return false;
    using Item = fw::RibbonItem;
    ribbon.setApplicationImages(0, 410, 411);
    fw::RibbonMenuItem printLabel{0, "Print", {}};
    printLabel.label = true;
    ribbon.setApplicationButton("File",
                                {{57601, "&Open...", {}, 1},
                                 {57607, "&Print...", {printLabel, {32776, "&Quick Print", {}, 3}, {57606, "Print &Setup...", {}, 4}}, 2},
                                 {},
                                 {32775, "P&roperties...", {}, 0},
                                 {57665, "E&xit", {}, 5}},
                                "Recent Documents", 300);
    fw::RibbonCategory home{"&Home", {}};
    home.smallImages = 410;
    home.largeImages = 411;
    fw::RibbonPanel editing{"Editing", {}};
    editing.items.push_back(Item{Item::Kind::menuButton, 57636, "Find", {{57636, "&Find...", {}}, {32771, "&Go To...", {}}}});
    editing.items.back().image = 2;
    editing.items.push_back(Item{Item::Kind::menuButton, 317, "Select", {{57642, "Select &All", {}}, {32773, "Select &Objects", {}}}});
    fw::RibbonPanel view{"View", {}};
    view.items.push_back(Item{Item::Kind::checkBox, 59393, "Status Bar", {}});
    home.panels = {editing, view};
    // Offered only for the quick-access toolbar; nobody answers them.
    home.hidden = {Item{Item::Kind::button, 57643, "Undo", {}}, Item{Item::Kind::button, 57644, "Redo", {}}};
    ribbon.addCategory(home);
    std::vector<fw::RibbonMenuItem> looks;
    // Nine items, 210 to 218, the same range onCommandRange answers below.
    for (int i = 210; i <= 218; ++i) looks.push_back({(uint32_t)i, "Look " + std::to_string(i), {}});
    Item style{Item::Kind::menuButton, 0, "Style", looks};
    style.tooltip = "Choose a look";
    style.description = "The colours of the windows";
    ribbon.addTabElement(style);
    ribbon.addTabElement(Item{Item::Kind::button, 57664, "About", {}});
    ribbon.setQuickAccess({57601, 32776});
    ribbonStatus.addPane(124, 120, "Page Size", fw::StatusShown::always);
    ribbonStatus.addZoomSlider(123, 100, 24, 12, true, "Zoom Slider");
    onCommand(59393, [this](uint32_t) {
      statusShown = !statusShown;
      ribbonStatus.show(statusShown);
    });
    onCommandUpdate(59393, [this](fw::CommandState& s) { s.setCheck(statusShown); });
    onCommand(123, [this](uint32_t) { events().push_back("zoom " + std::to_string(ribbonStatus.sliderPos())); });
    onCommand(124, [](uint32_t) { events().push_back("units"); });
    onCommandUpdate(124, [this](fw::CommandState& s) { s.setText(activeDocument() ? "8.50 x 11.00 [in]" : ""); });
    onCommandRange(210, 218, [](uint32_t id) { events().push_back("look " + std::to_string(id)); });
    return true;
  }
  // Stays at (-1, -1) until the first alertClosed message.
  POINT alertPosition{-1, -1};
  int alertsClosed = 0;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  fw::CustomizeDialog* customize = nullptr;
};

}  // namespace fwtest

#include "viewer/framework/Controls.h"

namespace fwtest {

inline LRESULT MainFrame::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // lParam is read as the alert that closed, and its last position is kept for the test.
  if (msg == fw::msg::alertClosed) {
    alertPosition = reinterpret_cast<fw::DesktopAlert*>(lParam)->lastPosition();
    ++alertsClosed;
    return 0;
  }
  return fw::MdiFrame::windowProc(msg, wParam, lParam);
}

class TestApp : public fw::Application {
 public:
  bool tabs = true;
  TestApp() : fw::Application("FwTestApp") {
    onCommand(1005, [](uint32_t) { events().push_back("app"); });
    // setQuiet is applied for every TestApp, so the tests run without interaction.
    setQuiet(true);
  }
  // The frame is deleted here when loadFrame fails, and setMainWindow runs only after success, so
  // a failed start leaves mainWindow() null and framesDeleted() one higher. A fileNew command
  // becomes fileNothing, so a plain start opens no empty document.
  bool initInstance() override {
    setTitle("Viewer\\1.0");
    setRegistryKey("FwTest");
    loadStdProfileSettings(6);
    addDocTemplate(new fw::DocTemplate(
        183, [] { return new TextDoc; }, [] { return new TextChild; }, [] { return new TextView; }));
    auto* frame = new MainFrame;
    if (!frame->loadFrame(182, WS_OVERLAPPEDWINDOW | fw::frameAddToTitle)) {
      delete frame;
      return false;
    }
    setMainWindow(frame);
    enableShellOpen();
    fw::CommandLineInfo info;
    parseCommandLine(info);
    if (info.shellCommand == fw::ShellCommand::fileNew) info.shellCommand = fw::ShellCommand::fileNothing;
    if (!processShellCommand(info)) return false;
    // Further files of the command line open too.
    for (const std::string& more : info.extra)
      if (more[0] != '/' && more[0] != '-') openDocumentFile(more);
    // Shown only after the command line's documents are open.
    ShowWindow(frame->hwnd(), SW_SHOW);
    UpdateWindow(frame->hwnd());
    return true;
  }
  int exitInstance() override {
    // The profile test reads this value back after the process ends and expects 53.
    writeProfileInt("Settings", "384", 53);
    return fw::Application::exitInstance();
  }
  // Valid because initInstance sets only a MainFrame as the main window.
  MainFrame* frame() const { return static_cast<MainFrame*>(mainWindow()); }
};

}  // namespace fwtest
