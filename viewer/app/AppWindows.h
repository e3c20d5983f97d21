// The viewer's application object, frames, document and view on Win32.
// A small layer of window classes of our own carries what the viewer needs
// of an MDI application (frame, child windows, routing of commands to the
// active document and view, the message loop).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "viewer/app/AppProfile.h"
#include "viewer/app/DocumentState.h"
#include "viewer/app/StartupRules.h"
#include "viewer/control/ControlTypes.h"

namespace pgapp {

class CZPdfDoc;
class CZPdfView;
class CChildFrame;
class CMainFrame;

// Hints from the document to its views.
enum Hint { hintNone = 0, hintPage, hintRotation, hintZoomMode, hintLayout, hintFullScreen, hintAutoScroll,
            hintTool, hintHistory, hintFind };

class CZPdfDoc {
 public:
  CZPdfDoc();
  ~CZPdfDoc();
  // Opens path (with the password prompt); false when it does not open.
  bool OnOpenDocument(const std::string& path);
  void OnCloseDocument();
  // Runs a document command; false when it is not one of the document's.
  bool OnCommand(int id);
  // Enabled / checked state of a document command; false when not one.
  bool OnUpdateCommand(int id, bool* enabled, bool* checked);
  void UpdateAllViews(CZPdfView* sender, int hint, intptr_t argument);
  void pushHistory(int kind) { history.push(state, kind); }

  viewctl::DocHandle docHandle = nullptr;
  ViewState state;
  ViewHistory history;
  std::string path, title;
  std::vector<CZPdfView*> views;

 private:
  viewctl::DocHandle openWithPasswordRetry(const std::string& path);
  void goToPageDialog();
  void zoomStep(bool up);
  void restoreHistory();
};

class CZPdfView {
 public:
  static bool registerClass(HINSTANCE inst);
  // Creates the view window in parent; null when the control cannot be made.
  static CZPdfView* create(HWND parent, CZPdfDoc* doc);
  void OnInitialUpdate();
  void OnUpdate(CZPdfView* sender, int hint, intptr_t argument);
  bool OnCommand(int id);
  bool OnUpdateCommand(int id, bool* enabled, bool* checked);
  // Wheel and keys go to the control first; true when it took them.
  bool PreTranslateMessage(const MSG& m);
  HWND hwnd() const { return hwnd_; }
  HWND controlWindow() const { return control_; }
  CZPdfDoc* document() const { return doc_; }

 private:
  static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT onNotify(const NMHDR* n);
  intptr_t zoomArgument() const;
  void zoomReadBack(bool ignoreZero);
  HWND hwnd_ = nullptr, control_ = nullptr;
  CZPdfDoc* doc_ = nullptr;
};

class CChildFrame {
 public:
  static bool registerClass(HINSTANCE inst);
  // A new MDI child for doc with its view; null on failure.
  static CChildFrame* create(HWND mdiClient, CZPdfDoc* doc);
  HWND hwnd() const { return hwnd_; }
  CZPdfView* view() const { return view_; }

 private:
  static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  HWND hwnd_ = nullptr;
  CZPdfView* view_ = nullptr;
  CZPdfDoc* doc_ = nullptr;
};

class CMainFrame {
 public:
  static bool registerClass(HINSTANCE inst);
  bool LoadFrame(HINSTANCE inst, DWORD style);
  HWND hwnd() const { return hwnd_; }
  HWND mdiClient() const { return client_; }
  CChildFrame* activeChild() const;
  CZPdfDoc* activeDocument() const;
  CZPdfView* activeView() const;
  // Opens a document window for path; false when the file does not open.
  bool openDocument(const std::string& path, bool addToRecent);
  void updateRecentMenu();
  void updateIndicators();
  void setMessageText(const char* text);
  void onChildActivated();
  HACCEL accelerators() const;

 private:
  static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT onCreate();
  void onCommand(int id);
  void onInitMenuPopup(HMENU menu);
  void layout();
  void createToolbar();
  HWND hwnd_ = nullptr, client_ = nullptr, status_ = nullptr, toolbar_ = nullptr;
  HMENU frameMenu_ = nullptr, docMenu_ = nullptr;
  HACCEL frameAccel_ = nullptr, docAccel_ = nullptr;
};

class CPagoraApp {
 public:
  CPagoraApp();
  ~CPagoraApp();
  bool InitInstance(HINSTANCE inst, const char* commandLine);
  int Run();
  int ExitInstance();
  bool PreTranslateMessage(MSG& m);
  // Opens a document from the command line, the Open dialog, the recent
  // list or a dropped file.
  bool OpenDocumentFile(const std::string& path);
  void onFileOpen();
  void onAbout();

  HINSTANCE instance = nullptr;
  std::unique_ptr<RegistryProfile> profile;
  std::unique_ptr<RecentFiles> recent;
  LastViewState last;
  Preferences prefs;
  std::string updateCommandLine;
  uint16_t autoScrollSpeed = 10;
  int look = 216;  // "ApplicationLook" of section "Workspace"
  CMainFrame* mainFrame = nullptr;
  std::vector<CZPdfDoc*> documents;
  bool oleStarted = false;
};

extern CPagoraApp theApp;
// Cursors of the thumbnails' frame: arrow, size-all, NE-SW, N-S, NW-SE, W-E.
extern HCURSOR sizingCursors[6];
extern bool lookChanged;
extern wchar_t findBoxText[128];

std::string loadResourceString(UINT id);

}  // namespace pgapp
