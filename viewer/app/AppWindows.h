// The viewer's application object, frames, document and view, on the
// application framework (viewer/framework).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "viewer/app/UpdateAlert.h"
#include "viewer/app/AppProfile.h"
#include "viewer/app/DocumentState.h"
#include "viewer/app/NavPanes.h"
#include "viewer/app/StartupRules.h"
#include "viewer/app/ToolBoxes.h"
#include "viewer/control/ControlTypes.h"
#include "viewer/framework/Application.h"
#include "viewer/framework/DockPane.h"
#include "viewer/framework/Document.h"
#include "viewer/framework/Frame.h"
#include "viewer/framework/MenuBar.h"
#include "viewer/framework/Ribbon.h"
#include "viewer/framework/StatusBar.h"

namespace pgapp {

class CZPdfView;

// Hints from the document to its views.
enum Hint { hintNone = 0, hintPage, hintRotation, hintZoomMode, hintLayout, hintFullScreen, hintAutoScroll,
            hintTool, hintHistory, hintFind };

class CZPdfDoc : public fw::Document {
 public:
  CZPdfDoc();
  ~CZPdfDoc() override;
  bool onOpenDocument(const std::string& path) override;
  void onCloseDocument() override;
  // An "http://" address is named by its last part: /report for
  // .../dir/report.pdf.
  bool setPathName(const std::string& path, bool addToRecent = true) override;
  void pushHistory(int kind) { history.push(state, kind); }
  // The document's commands and their update rules.
  bool runCommand(int id);
  bool commandState(int id, bool* enabled, int* check, bool* radio);

  viewctl::DocHandle docHandle = nullptr;
  ViewState state;
  ViewHistory history;

 private:
  viewctl::DocHandle openWithPasswordRetry(const std::string& path);
  void goToPageDialog();
  void exportDocument();
  void zoomStep(bool up);
};

class CZPdfView : public fw::View {
 public:
  CZPdfView();
  void onInitialUpdate() override;
  void onUpdate(fw::View* sender, intptr_t hint, intptr_t argument) override;
  void onDraw(HDC dc) override;
  bool preTranslateMessage(MSG& m) override;
  // In full screen the control is a window of its own on the desktop: its
  // keys and wheel go through the view's translation from here.
  bool filterMessage(MSG& m) override;
  bool onNotify(NMHDR* header, LRESULT& result) override;
  LRESULT windowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  HWND controlWindow() const { return control_; }
  CZPdfDoc* doc() const { return static_cast<CZPdfDoc*>(document()); }

 private:
  void enterFullScreen();
  void leftFullScreen();
  LRESULT notify(const NMHDR* n);
  bool runCommand(int id);
  bool commandEnabled(int id, bool* enabled);
  intptr_t zoomArgument() const;
  void zoomReadBack(bool ignoreZero);
  HWND control_ = nullptr;
  int lookSeen_ = -1;
  bool filtering_ = false;
};


class CChildFrame : public fw::MdiChildFrame {
 public:
  CChildFrame();
  bool onCreateClient(CREATESTRUCTA* cs, fw::CreateContext* context) override;
  LRESULT windowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  // Both panes, bookmarks first.
  void setDocumentOnPanes(viewctl::DocHandle doc, HWND control);

 private:
  fw::DockManager dock_;  // goes after the panes
  CBookmarksPane bookmarks_;
  CPagesPane pages_;
};

class CMainFrame : public fw::MdiFrame {
 public:
  CMainFrame();
  int onCreate(CREATESTRUCTA* cs) override;
  LRESULT windowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  bool onNotify(NMHDR* header, LRESULT& result) override;
  void onToolbarReset(fw::ToolBar* bar) override { bars_.onToolbarReset(bar); }
  void onUserToolbarCreated(fw::ToolBar* bar) override { bars_.onUserToolbarCreated(bar); }
  void onWindowsDialog() override;
  CZPdfDoc* activeDoc() const { return dynamic_cast<CZPdfDoc*>(activeDocument()); }
  CZPdfView* activeZView() const { return dynamic_cast<CZPdfView*>(activeView()); }
  // A view moved to another page or zoom: the page box, the indicators
  // and the thumbnail frame follow at once, also inside a modal loop (the
  // Find dialog), which runs no idle pass of its own.
  void viewMoved();
  void idleUpdate() override;
  // The part of the window whose making failed ("the menu bar", ...), for
  // the message that ends the start.
  const char* failedPart() const { return failedPart_; }

 private:
  const char* failedPart_ = "the window";
  static constexpr UINT msgViewMoved = WM_APP + 69;
  bool viewMovedPosted_ = false;
  // A find or copy text in the message pane tells of the document window
  // it was shown for; on another one, or none, the pane says "Ready".
  void setProgressText(const char* text, bool done);
  bool progressShown_ = false;
  HWND progressWindow_ = nullptr;
  bool createRibbonInterface();
  bool ribbonOn() const { return ribbon_.hwnd() != nullptr; }
  // The status bar of the interface in use.
  fw::ControlBar& statusBar() { return ribbonOn() ? static_cast<fw::ControlBar&>(ribbonStatus_) : status_; }
  fw::MenuBar menuBar_;
  fw::StatusBar status_;
  CClassicBars bars_;
  fw::RibbonBar ribbon_;
  fw::RibbonStatusBar ribbonStatus_;
  UpdateMonitor updates_;
};

// Test builds: true when PAGORA_FAIL_FRAME_STEP names this step of the main
// frame's making ("menu bar", "toolbars", "status bar", "ribbon"), which
// then fails. Always false in the deliverable.
bool frameStepFails(const char* step);

class CPagoraApp : public fw::Application {
 public:
  CPagoraApp();
  ~CPagoraApp() override;
  bool initInstance() override;
  int exitInstance() override;
  bool preTranslateMessage(MSG& m) override;
  void reportOpenFailure(const std::string& path) override;
  void reportInvalidPath(const std::string& path) override;
  // The printer chosen here is the one the views print on.
  bool onFilePrintSetup() override;

  std::unique_ptr<RegistryProfile> settings;
  LastViewState last;
  Preferences prefs;
  std::string updateCommandLine;
  uint16_t autoScrollSpeed = 10;
  int look = 216;  // "ApplicationLook" of section "Workspace"
  bool oleStarted = false;
  // How the last document open went with its password prompt, for the
  // failure message (the document is gone by then).
  PasswordPrompt passwordPrompt = PasswordPrompt::notShown;
  CMainFrame* frame() const { return static_cast<CMainFrame*>(mainWindow()); }
};

extern CPagoraApp theApp;
// Cursors of the thumbnails' frame: arrow, size-all, NE-SW, N-S, NW-SE, W-E.
extern HCURSOR sizingCursors[6];
// Bumped when the look changes; each view takes the look's colour when it
// sees a new value.
extern int lookGeneration;
extern wchar_t findBoxText[128];

std::string loadResourceString(UINT id);

// A command that does nothing (Save As refused, Quick Print without a
// printer): the user is told why.
void tellRefusal(const char* why);
inline constexpr const char* kNoCopyText = "This document does not permit copying text.";

// Message 1036 (print) to a view control with its flags and page range.
// The control's refusal and a failed print dialog or job show nothing; a
// quick print (flag 0x8000) says why it printed nothing.
void printOnControl(HWND control, WPARAM flags, const char* range);

}  // namespace pgapp
