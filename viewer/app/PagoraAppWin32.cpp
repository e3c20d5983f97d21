/*
 * Runs the viewer's start and end. initInstance registers the view window class and starts OLE. It
 * then loads the profile and the last view state, creates the main frame, and settles the default
 * PDF viewer association. Last, it processes the command line and shows the window. exitInstance
 * undoes this: cursors are destroyed, the last view state is written back, and OLE is
 * uninitialized only if it was started. The destructor launches a prepared updater when
 * updateCommandLine has been filled.
 */
#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>

#include <cstdlib>
#include <cstring>

#include "viewer/app/UpdateCheck.h"
#include "viewer/app/AppResources.h"
#include "viewer/app/AppWindows.h"
#include "viewer/app/DocumentState.h"
#include "viewer/app/SmallDialogs.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/PrintDialog.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewWindow.h"
#include "viewer/framework/CommandLineInfo.h"
#include "viewer/framework/Dialog.h"

namespace pgapp {

using namespace viewctl;

CPagoraApp theApp;
// Copies made in initInstance once the command line is processed, destroyed in exitInstance; null
// before and after.
HCURSOR sizingCursors[6] = {};
int lookGeneration = 0;
wchar_t findBoxText[128] = {};

// With a buffer size of zero, LoadStringA hands back a pointer to the resource text itself (not
// null-terminated) and its length; only if that gives nothing is the text copied into a 4096-char
// buffer. A missing string yields an empty string.
std::string loadResourceString(UINT id) {
  const char* text = nullptr;
  int n = LoadStringA(GetModuleHandleA(nullptr), id, reinterpret_cast<LPSTR>(&text), 0);
  if (n > 0 && text) return std::string(text, (size_t)n);
  std::vector<char> buffer(4096);
  n = LoadStringA(GetModuleHandleA(nullptr), id, buffer.data(), (int)buffer.size());
  return std::string(buffer.data(), n > 0 ? (size_t)n : 0);
}

namespace {


// The first call returns the size with the terminator, the second the length without it, so resize
// drops the trailing null; any failure gives an empty string.
std::string fullPath(const std::string& path) {
  DWORD n = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (!n) return std::string();
  std::string out(n, '\0');
  n = GetFullPathNameA(path.c_str(), n, &out[0], nullptr);
  out.resize(n);
  return out;
}

// Same two-call pattern, but on failure the input comes back unchanged, so a path that does not
// exist still reaches the comparison.
std::string longPath(const std::string& path) {
  DWORD n = GetLongPathNameA(path.c_str(), nullptr, 0);
  if (!n) return path;
  std::string out(n, '\0');
  n = GetLongPathNameA(path.c_str(), &out[0], n);
  out.resize(n);
  return out;
}

// "-d path": the updater's copy in its folder of the temporary folder goes,
// and its folder with it; any other path is left alone.
void deleteUpdaterCopy(const char* commandLine) {
  std::string path = deleteArgumentPath(commandLine);
  if (path.empty()) return;
  // Both sides are made full and long so that a short-name spelling of the temporary folder still
  // matches in isUpdaterCopy.
  std::string full = longPath(fullPath(path));
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  // A result above the buffer size means the path did not fit; nothing is deleted then.
  if (!n || n > MAX_PATH) return;
  if (!isUpdaterCopy(full, longPath(temp))) return;
  DeleteFileA(full.c_str());
  // The folder is everything before the last backslash; RemoveDirectoryA leaves a folder that is
  // not empty.
  RemoveDirectoryA(full.substr(0, full.find_last_of('\\')).c_str());
}

// The start ends without a main window: said in a box, or, where none can
// be shown (no display), to a debugger (a program of the graphical
// subsystem has no standard error stream).
void reportFrameFailure(const std::string& part) {
  std::string product = loadResourceString(IDS_PRODUCT_NAME);
  std::string text = product + " could not open its main window: " + part + " could not be created.";
  // MessageBoxA returns zero when it cannot show the box.
  if (MessageBoxA(nullptr, text.c_str(), product.c_str(), MB_OK | MB_ICONERROR) <= 0)
    OutputDebugStringA((text + "\n").c_str());
}

}  // namespace

CPagoraApp::CPagoraApp() : fw::Application("Pagora") {}

CPagoraApp::~CPagoraApp() {
  // Only an accepted update starts anything: the updater copy checked
  // against its digest, by its own path with quoted arguments.
  if (!updateCommandLine.empty()) startPreparedUpdater(updateCommandLine);
}

void showAboutBox() { runAboutDialog(theApp.frame() ? theApp.frame()->hwnd() : nullptr); }

bool CPagoraApp::initInstance() {
  INITCOMMONCONTROLSEX icc{8, 0xFF};
  InitCommonControlsEx(&icc);
  deleteUpdaterCopy(rawCommandLine().c_str());
  if (!pdfRegisterViewClass(module())) return false;
  // Returning here leaves oleStarted false, so exitInstance will not call OleUninitialize.
  if (FAILED(OleInitialize(nullptr))) {
    fw::messageBox(nullptr, loadResourceString(IDS_OLE_FAILED).c_str(), loadResourceString(IDS_PRODUCT_NAME).c_str(),
                MB_OK | MB_ICONERROR);
    return false;
  }
  oleStarted = true;
  setTitle(loadResourceString(IDS_APP_TITLE));
  setRegistryKey(kProfileCompany);
  loadStdProfileSettings(6);
  settings.reset(new RegistryProfile(title()));
  // Read here, written back in exitInstance whenever settings exists.
  last = readLastViewState(*settings);
  addDocTemplate(new fw::DocTemplate(
      IDR_DOCTYPE, [] { return new CZPdfDoc; }, [] { return new CChildFrame; }, [] { return new CZPdfView; }));
  CMainFrame* frame = new CMainFrame;
  // The frame is not yet the main window, so it is deleted here; its failed part is read first.
  if (!frame->loadFrame(IDR_MAINFRAME, 0xCF8000)) {
    std::string part = frame->failedPart();
    delete frame;
    reportFrameFailure(part);
    return false;
  }
  setMainWindow(frame);
  int show = frame->restorePlacement(profile());

  std::string current = readPdfAssociation();
  std::string own = documentTypeId(loadResourceString(IDR_DOCTYPE));
  bool associate = false;
  switch (decideDefaultViewer(current, own, prefs.showNotDefault != 0, prefs.setAsDefault != 0)) {
    case DefaultViewerStep::nothing: break;
    case DefaultViewerStep::associate: associate = true; break;
    // Only an accepted dialog stores the box's value and associates; declining changes nothing.
    case DefaultViewerStep::prompt: {
      int always = prefs.showNotDefault;
      if (runDefaultViewerDialog(nullptr, &always)) {
        prefs.showNotDefault = always;
        settings->setInt(kSettingsSection, "3f1", always);
        associate = true;
      }
      break;
    }
  }
  enableShellOpen();
  if (associate) {
    // An existing association is rewritten only when one was read; file types are registered
    // either way.
    if (!current.empty()) writePdfAssociation(current, own);
    registerShellFileTypes();
  }

  // The command line without a "-d path" (which is not a document).
  fw::CommandLineInfo info = fw::parseCommandLine(fw::splitCommandLine(commandLineWithoutDelete(rawCommandLine())));
  // The splash needs both the preference and the command line to allow it.
  if (prefs.showSplash && info.showSplash) CSplashWnd::showSplashScreen(module());
  loadEngineSettings(".\\Pagora.ini");
  pdfSetOption(prefs.smoothText, 7);
  pdfSetOption(prefs.smoothLineArt, 8);

  // Starting without a document opens no empty one.
  if (info.shellCommand == fw::ShellCommand::fileNew) info.shellCommand = fw::ShellCommand::fileNothing;
  // A failed command ends the start before the window is ever shown.
  if (!processShellCommand(info)) return false;

  static const int cursorIds[6] = {32512, 32646, 32643, 32645, 32642, 32644};
  for (int i = 0; i < 6; ++i) sizingCursors[i] = CopyCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(cursorIds[i])));
  ShowWindow(frame->hwnd(), show);
  UpdateWindow(frame->hwnd());
  // The main window came up after the splash: the splash stays in front.
  if (HWND splash = CSplashWnd::window())
    SetWindowPos(splash, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

void CPagoraApp::reportOpenFailure(const std::string& path) {
  std::string text = openFailureMessage(path, pdfGetOpenFailure(), passwordPrompt);
  // The system's box: it wraps a long path, which a fitted box would not.
  MessageBoxA(frame() ? frame()->hwnd() : nullptr, text.c_str(), loadResourceString(IDS_PRODUCT_NAME).c_str(),
              MB_OK | MB_ICONWARNING);
}

void CPagoraApp::reportInvalidPath(const std::string& path) {
  MessageBoxA(frame() ? frame()->hwnd() : nullptr, invalidPathText(path).c_str(),
              loadResourceString(IDS_PRODUCT_NAME).c_str(), MB_OK | MB_ICONWARNING);
}

// The printer is passed on to the view control only when the base setup succeeds.
bool CPagoraApp::onFilePrintSetup() {
  if (!fw::Application::onFilePrintSetup()) return false;
  viewctl::usePrintSetupPrinter(printerDevMode(), printerDevNames());
  return true;
}

bool CPagoraApp::preTranslateMessage(MSG& m) {
  // The splash sees each message first; one it consumes never reaches the base.
  if (CSplashWnd::PreTranslateAppMessage(m)) return true;
  return fw::Application::preTranslateMessage(m);
}

int CPagoraApp::exitInstance() {
  pdfUnregisterViewClass(module());
  for (HCURSOR& c : sizingCursors)
    if (c) {
      DestroyCursor(c);
      c = nullptr;
    }
  // Written before the base exit.
  if (settings) writeLastViewState(*settings, last);
  int code = fw::Application::exitInstance();
  // Cleared so that a second exitInstance does not uninitialize OLE again.
  if (oleStarted) OleUninitialize();
  oleStarted = false;
  return code;
}

}  // namespace pgapp
