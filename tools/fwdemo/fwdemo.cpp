// fwdemo [file.txt ...]: text files in tabbed documents with a toolbar,
// two docking panes per document, a status bar, the Customize dialog and
// a property sheet; built on the application framework alone.
#include <windows.h>

#include <cstdio>
#include <string>

#include "viewer/framework/Application.h"
#include "viewer/framework/CommandIds.h"
#include "viewer/framework/DockPane.h"
#include "viewer/framework/Document.h"
#include "viewer/framework/Frame.h"
#include "viewer/framework/LookManager.h"
#include "viewer/framework/PropertySheet.h"
#include "viewer/framework/StatusBar.h"
#include "viewer/framework/Toolbar.h"

namespace {

// Command ids of the View menu and the toolbar. Frame handles the first three and Child the pane
// toggle.
constexpr UINT cmdNextLook = 40001, cmdCustomize = 40002, cmdSheet = 40003, cmdPanes = 40004;

// Holds the whole file as bytes. Opening reads it in 4 KB chunks and fails only when the file does
// not open.
class TextDoc : public fw::Document {
 public:
  std::string text;
  bool onOpenDocument(const std::string& path) override {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return true;
  }
};

class TextView : public fw::View {
 public:
  // Clears to the window colour, then draws all the text from the top left. DT_NOPREFIX shows '&'
  // as itself.
  void onDraw(HDC dc) override {
    RECT rc = clientRect();
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    auto* d = static_cast<TextDoc*>(document());
    if (d) DrawTextA(dc, d->text.c_str(), (int)d->text.size(), &rc, DT_LEFT | DT_TOP | DT_NOPREFIX);
  }
};

class Pane : public fw::DockPane {};

// Each child frame owns a dock manager and two panes. cmdPanes toggles the outline pane, and its
// check mark follows the pane's visibility.
class Child : public fw::MdiChildFrame {
 public:
  fw::DockManager dock;
  Pane outline, notes;
  Child() {
    onCommand(cmdPanes, [this](uint32_t) { outline.showPane(!outline.isPaneVisible()); });
    onCommandUpdate(cmdPanes, [this](fw::CommandState& s) { s.setCheck(outline.isPaneVisible()); });
  }
  // The panes must exist before addGroup puts them together on the left edge at width 160. The
  // saved layout is loaded over that before the base class makes the client window.
  bool onCreateClient(CREATESTRUCTA* cs, fw::CreateContext* c) override {
    dock.create(this);
    if (!outline.createPane(&dock, 1, "Outline") || !notes.createPane(&dock, 2, "Notes")) return false;
    dock.addGroup({&outline, &notes}, fw::DockEdge::left, 160);
    dock.loadState(fw::Application::instance()->profile());
    return fw::MdiChildFrame::onCreateClient(cs, c);
  }
  LRESULT windowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    // Saves the layout while the panes still exist, then tells the dock manager, before the base
    // class handles the message.
    if (msg == WM_DESTROY) {
      dock.saveState(fw::Application::instance()->profile());
      dock.frameDestroying();
    }
    return fw::MdiChildFrame::windowProc(msg, wp, lp);
  }
};

class Frame : public fw::MdiFrame {
 public:
  fw::BarRow row;
  fw::ToolBar bar;
  fw::StatusBar status;
  int look = 216;
  Frame() {
    onCommand(cmdNextLook, [this](uint32_t) {
      // Steps through the looks, wrapping from lastLook back to firstLook.
      look = look >= fw::lastLook ? fw::firstLook : look + 1;
      fw::applyFrameworkLook(look);
    });
    // The dialog is modeless, so the command returns at once.
    onCommand(cmdCustomize, [this](uint32_t) { (new fw::CustomizeDialog(&row))->createModeless(hwnd()); });
    onCommand(cmdSheet, [this](uint32_t) {
      // The template and the page live on the stack, which works because doModal returns only when
      // the sheet closes.
      fw::DialogTemplate t("General", 0, 0, 180, 80);
      t.add("BUTTON", "Show a check box", 100, 7, 7, 120, 10, WS_VISIBLE | BS_AUTOCHECKBOX);
      fw::PropertyPage page(t, "General");
      fw::PropertySheetDialog sheet("Preferences", hwnd());
      sheet.addPage(&page);
      sheet.doModal();
    });
    // Id 325 is also a status-bar pane (see onCreate). It is enabled and shows the active
    // document's title, and is empty when no document is open.
    onCommandUpdate(325, [this](fw::CommandState& s) {
      fw::Document* d = activeDocument();
      s.enable(d != nullptr);
      s.setText(d ? d->title() : std::string());
    });
  }
  int onCreate(CREATESTRUCTA* cs) override {
    // Returning -1 makes window creation fail.
    if (fw::MdiFrame::onCreate(cs) < 0) return -1;
    HMENU menu = CreateMenu(), file = CreatePopupMenu(), view = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, fw::cmd::fileOpen, "&Open...");
    AppendMenuA(file, MF_STRING, fw::cmd::recentFileFirst, "Recent File");
    AppendMenuA(file, MF_STRING, fw::cmd::appExit, "E&xit");
    AppendMenuA(view, MF_STRING, cmdNextLook, "Next &Look");
    AppendMenuA(view, MF_STRING, cmdCustomize, "&Customize...");
    AppendMenuA(view, MF_STRING, cmdSheet, "&Preferences...");
    AppendMenuA(view, MF_STRING, cmdPanes, "&Outline Pane");
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)file, "&File");
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)view, "&View");
    SetMenu(hwnd(), menu);
    if (!row.createRow(this) || !bar.createBar(&row, 59392, {fw::cmd::fileOpen, 0, cmdNextLook, cmdCustomize}, "Standard"))
      return -1;
    bar.addCustomizeButton(cmdCustomize, "Customize...");
    if (!status.createBar(this, {0, 325})) return -1;
    enableMdiTabs(true);
    acceptDroppedFiles(true);
    return 0;
  }
};

class DemoApp : public fw::Application {
 public:
  DemoApp() : fw::Application("fwdemo") {}
  bool initInstance() override {
    setRegistryKey("PagoraDemo");
    loadStdProfileSettings(6);
    // One template, with factories for the document, the child frame and the view.
    addDocTemplate(new fw::DocTemplate(0, [] { return new TextDoc; }, [] { return new Child; }, [] { return new TextView; }));
    docTemplates()[0]->setDocString("\n\nText\nText Files (*.txt)\n.txt\nFwDemo.Text\nText");
    auto* f = new Frame;
    if (!f->loadFrame(0, WS_OVERLAPPEDWINDOW | fw::frameAddToTitle)) return false;
    setMainWindow(f);
    fw::CommandLineInfo info;
    parseCommandLine(info);
    // When started without files, no empty document is made.
    if (info.shellCommand == fw::ShellCommand::fileNew) info.shellCommand = fw::ShellCommand::fileNothing;
    if (!processShellCommand(info)) return false;
    // Any extra files the parser collected in info.extra are opened too.
    for (const std::string& more : info.extra) openDocumentFile(more);
    ShowWindow(f->hwnd(), showCommand());
    return true;
  }
} theApp;

}  // namespace

// All the work runs in the global theApp's runProgram.
int WINAPI WinMain(HINSTANCE module, HINSTANCE, LPSTR commandLine, int show) {
  return theApp.runProgram(module, commandLine, show);
}
