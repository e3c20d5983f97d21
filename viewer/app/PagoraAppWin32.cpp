#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>

#include <cstdlib>
#include <cstring>

#include "viewer/app/AppResources.h"
#include "viewer/app/AppWindows.h"
#include "viewer/app/SmallDialogs.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewWindow.h"

namespace pgapp {

using namespace viewctl;

CPagoraApp theApp;
HCURSOR sizingCursors[6] = {};
bool lookChanged = false;
wchar_t findBoxText[128] = {};

std::string loadResourceString(UINT id) {
  const char* text = nullptr;
  int n = LoadStringA(GetModuleHandleA(nullptr), id, reinterpret_cast<LPSTR>(&text), 0);
  if (n > 0 && text) return std::string(text, (size_t)n);
  std::vector<char> buffer(4096);
  n = LoadStringA(GetModuleHandleA(nullptr), id, buffer.data(), (int)buffer.size());
  return std::string(buffer.data(), n > 0 ? (size_t)n : 0);
}

namespace {

std::string modulePath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), (DWORD)buffer.size());
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string fullPath(const std::string& path) {
  DWORD n = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (!n) return std::string();
  std::string out(n, '\0');
  n = GetFullPathNameA(path.c_str(), n, &out[0], nullptr);
  out.resize(n);
  return out;
}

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
  std::string full = longPath(fullPath(path));
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (!n || n > MAX_PATH) return;
  if (!isUpdaterCopy(full, longPath(temp))) return;
  DeleteFileA(full.c_str());
  RemoveDirectoryA(full.substr(0, full.find_last_of('\\')).c_str());
}

// The command line's requests, as the framework's shell commands read them.
struct CommandLine {
  std::vector<std::string> files;
  bool print = false;
  bool noSplash = false;
};

CommandLine parseCommandLine() {
  CommandLine c;
  for (int i = 1; i < __argc; ++i) {
    const char* a = __argv[i];
    if (std::strncmp(a, "-d", 2) == 0) break;  // the rest is the path to delete
    if (a[0] == '/' || a[0] == '-') {
      const char* f = a + 1;
      if (lstrcmpiA(f, "p") == 0) c.print = true;
      if (lstrcmpiA(f, "Embedding") == 0 || lstrcmpiA(f, "Automation") == 0 || lstrcmpiA(f, "dde") == 0)
        c.noSplash = true;
      continue;
    }
    c.files.push_back(a);
  }
  return c;
}

}  // namespace

CPagoraApp::CPagoraApp() = default;

CPagoraApp::~CPagoraApp() {
  // The updater's start comes with the update check; nothing is started
  // unless an update was accepted.
  if (!updateCommandLine.empty()) WinExec(updateCommandLine.c_str(), SW_SHOW);
}

bool CPagoraApp::InitInstance(HINSTANCE inst, const char* rawCommandLine) {
  instance = inst;
  INITCOMMONCONTROLSEX icc{8, 0xFF};
  InitCommonControlsEx(&icc);
  deleteUpdaterCopy(rawCommandLine);
  if (!pdfRegisterViewClass(inst)) return false;
  if (FAILED(OleInitialize(nullptr))) {
    MessageBoxA(nullptr, loadResourceString(IDS_OLE_FAILED).c_str(), loadResourceString(IDS_PRODUCT_NAME).c_str(),
                MB_OK | MB_ICONERROR);
    return false;
  }
  oleStarted = true;
  profile.reset(new RegistryProfile(loadResourceString(IDS_APP_TITLE)));
  recent.reset(new RecentFiles(*profile, 6));
  recent->load();
  last = readLastViewState(*profile);
  look = profile->getInt("Workspace", "ApplicationLook", 216);
  if (!CZPdfView::registerClass(inst) || !CChildFrame::registerClass(inst) || !CMainFrame::registerClass(inst))
    return false;
  prefs = readPreferenceValues(*profile, last);
  lookChanged = true;
  mainFrame = new CMainFrame;
  if (!mainFrame->LoadFrame(inst, 0xCF8000)) {
    delete mainFrame;
    mainFrame = nullptr;
    return false;
  }
  mainFrame->updateRecentMenu();

  std::string current = readPdfAssociation();
  std::string own = documentTypeId(loadResourceString(IDR_DOCTYPE));
  bool associate = false;
  switch (decideDefaultViewer(current, own, prefs.showNotDefault != 0, prefs.setAsDefault != 0)) {
    case DefaultViewerStep::nothing: break;
    case DefaultViewerStep::associate: associate = true; break;
    case DefaultViewerStep::prompt: {
      int always = prefs.showNotDefault;
      if (runDefaultViewerDialog(nullptr, &always)) {
        prefs.showNotDefault = always;
        profile->setInt(kSettingsSection, "3f1", always);
        associate = true;
      }
      break;
    }
  }
  if (associate) {
    if (!current.empty()) writePdfAssociation(current, own);
    registerDocumentType(own, "ZPdf.Document", modulePath());
  }

  CommandLine cmd = parseCommandLine();
  if (prefs.showSplash && !cmd.noSplash) CSplashWnd::showSplashScreen(inst);
  loadEngineSettings(".\\Pagora.ini");
  pdfSetOption(prefs.smoothText, 7);
  pdfSetOption(prefs.smoothLineArt, 8);

  bool opened = cmd.files.empty();
  for (const std::string& f : cmd.files) opened = OpenDocumentFile(f) || opened;
  if (!opened) return false;
  if (cmd.print && mainFrame->activeView()) {
    mainFrame->activeView()->OnCommand(ID_FILE_PRINT);
  }

  static const int cursorIds[6] = {32512, 32646, 32643, 32645, 32642, 32644};
  for (int i = 0; i < 6; ++i) sizingCursors[i] = CopyCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(cursorIds[i])));
  ShowWindow(mainFrame->hwnd(), SW_SHOW);
  UpdateWindow(mainFrame->hwnd());
  return true;
}

bool CPagoraApp::OpenDocumentFile(const std::string& path) {
  if (!mainFrame) return false;
  if (mainFrame->openDocument(path, true)) return true;
  std::string text = path + "\nThe document could not be opened.";
  MessageBoxA(mainFrame->hwnd(), text.c_str(), loadResourceString(IDS_PRODUCT_NAME).c_str(), MB_OK | MB_ICONWARNING);
  return false;
}

void CPagoraApp::onFileOpen() {
  std::vector<char> name(32768, '\0');
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = mainFrame->hwnd();
  ofn.lpstrFilter = "PDF Files (*.pdf)\0*.pdf\0All Files (*.*)\0*.*\0";
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = (DWORD)name.size();
  ofn.lpstrDefExt = "pdf";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (GetOpenFileNameA(&ofn)) OpenDocumentFile(name.data());
}

void CPagoraApp::onAbout() { runAboutDialog(mainFrame ? mainFrame->hwnd() : nullptr); }

bool CPagoraApp::PreTranslateMessage(MSG& m) {
  if (CSplashWnd::PreTranslateAppMessage(m)) return true;
  if (!mainFrame) return false;
  CZPdfView* v = mainFrame->activeView();
  if (v && (m.message == WM_KEYDOWN || m.message == WM_MOUSEWHEEL) && GetAncestor(m.hwnd, GA_ROOT) == mainFrame->hwnd() &&
      v->PreTranslateMessage(m))
    return true;
  if (TranslateMDISysAccel(mainFrame->mdiClient(), &m)) return true;
  if (HACCEL a = mainFrame->accelerators())
    if (TranslateAcceleratorA(mainFrame->hwnd(), a, &m)) return true;
  return false;
}

int CPagoraApp::Run() {
  MSG m;
  for (;;) {
    while (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (mainFrame) mainFrame->updateIndicators();  // idle update
      WaitMessage();
    }
    BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) return got == 0 ? (int)m.wParam : 1;
    if (PreTranslateMessage(m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

int CPagoraApp::ExitInstance() {
  pdfUnregisterViewClass(instance);
  for (HCURSOR& c : sizingCursors)
    if (c) {
      DestroyCursor(c);
      c = nullptr;
    }
  if (profile) {
    writeLastViewState(*profile, last);
    if (recent) recent->save();
  }
  delete mainFrame;
  mainFrame = nullptr;
  if (oleStarted) OleUninitialize();
  return 0;
}

}  // namespace pgapp
