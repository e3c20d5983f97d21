/*
 * Implements the application object on Win32. The constructor makes the object the one that
 * instance() returns and registers the stock command handlers. runProgram calls startInstance,
 * which fills in a missing name from the executable's file name and then runs initInstance. It
 * then runs the loop, where each message passes preTranslateMessage (filters, then the window
 * chain, then modeless dialogs) before dispatch, and idle passes run while the queue is empty.
 * Last comes exitInstance, which tears down DDE and saves the recent-file list. The DDE callback
 * has no object of its own, so it reaches the application through instance() and hands execute
 * text to executeDdeCommand.
 */
#include "viewer/framework/Application.h"

#include <algorithm>
#include <commdlg.h>
#include <ddeml.h>

#include <cctype>

#include "viewer/framework/CommandIds.h"
#include "viewer/framework/Document.h"
#include "viewer/framework/Frame.h"
#include "viewer/framework/MiniFrame.h"
#include "viewer/framework/RegistryStore.h"

namespace fw {

namespace {
// Set by each constructor; a destructor clears it only while it still points at that object, so
// the newest application wins.
Application* theApplication = nullptr;
// A copy of ddeInstance_ for the callback, which cannot reach the member; it is zero while DDE is
// off.
DWORD ddeServerInstance = 0;

// Lowercases ASCII only; the unsigned char cast keeps negative chars from reaching tolower.
std::string appLower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// GetModuleFileNameA returns the full buffer size when it truncates, so n < size means the path
// fit; otherwise the buffer doubles (260, 520, ...) and the call repeats.
std::string modulePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, path.data(), (DWORD)path.size());
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Connections are accepted only for the topic "System", in any letter case; execute data goes to
// executeDdeCommand; every other transaction type gets a null answer.
HDDEDATA CALLBACK ddeCallback(UINT type, UINT fmt, HCONV conv, HSZ topic, HSZ service, HDDEDATA data, ULONG_PTR,
                              ULONG_PTR) {
  Application* app = Application::instance();
  if (!app) return nullptr;
  switch (type) {
    case XTYP_CONNECT: {
      char name[256];
      // A topic name longer than the 255-character buffer is truncated before the comparison.
      DdeQueryStringA(ddeServerInstance, topic, name, sizeof name, CP_WINANSI);
      return (HDDEDATA)(intptr_t)(appLower(name) == "system");
    }
    case XTYP_EXECUTE: {
      // The first call, with no buffer, only returns the size of the data.
      DWORD size = DdeGetData(data, nullptr, 0, 0);
      std::string text(size, '\0');
      if (size) DdeGetData(data, reinterpret_cast<BYTE*>(text.data()), size, 0);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      return (HDDEDATA)(intptr_t)(app->executeDdeCommand(text) ? DDE_FACK : DDE_FNOTPROCESSED);
    }
    default:
      return nullptr;
  }
}
}  // namespace

// An empty appName stays empty until startInstance derives it from the module path.
Application::Application(const std::string& appName) : appName_(appName), title_(appName) {
  theApplication = this;
  registerStockCommands();
}

Application::~Application() {
  // Templates given to addDocTemplate are owned here and deleted with the application.
  for (DocTemplate* t : templates_) delete t;
  if (devMode_) GlobalFree(devMode_);
  if (devNames_) GlobalFree(devNames_);
  if (theApplication == this) theApplication = nullptr;
}

Application* Application::instance() { return theApplication; }

void Application::registerStockCommands() {
  onCommand(cmd::fileOpen, [this](uint32_t) { onFileOpen(); });
  onCommand(cmd::filePrintSetup, [this](uint32_t) { onFilePrintSetup(); });
  onCommand(cmd::appExit, [this](uint32_t) {
    if (mainWindow_ && mainWindow_->hwnd()) PostMessageA(mainWindow_->hwnd(), WM_CLOSE, 0, 0);
  });
  onCommandRange(cmd::recentFileFirst, cmd::recentFileLast, [this](uint32_t id) {
    // The id's offset picks the entry: recentFileFirst + 2 opens the third entry.
    size_t index = id - cmd::recentFileFirst;
    if (!recentFiles_ || index >= recentFiles_->size()) return;
    // The path is copied because opening can reorder the list; the entry is removed afterwards
    // only if the same path is still at that index.
    std::string path = recentFiles_->entries()[index];
    // A file that is gone leaves the list.
    if (!openDocumentFile(path) && recentFiles_->size() > index && recentFiles_->entries()[index] == path)
      recentFiles_->remove(index);
  });
  onCommandUpdateRange(cmd::recentFileFirst, cmd::recentFileLast, [this](CommandState& s) {
    // Items past the list's current size are disabled; with no list, every item is.
    s.enable(recentFiles_ && s.id() - cmd::recentFileFirst < recentFiles_->size());
  });
}

// On failure the result is exitInstance's code, or 1 when that is 0, so a failed start never
// reports 0.
int Application::runProgram(HINSTANCE module, const char* commandLine, int showCommand) {
  if (!startInstance(module, commandLine, showCommand)) {
    // A main window made before the failure goes with it.
    if (mainWindow_ && mainWindow_->hwnd()) DestroyWindow(mainWindow_->hwnd());
    int code = exitInstance();
    return code ? code : 1;
  }
  // run stores its code in exitCode_, which exitInstance then returns.
  run();
  return exitInstance();
}

bool Application::startInstance(HINSTANCE module, const char* commandLine, int showCommand) {
  // With no module given, the process's own executable handle is used.
  module_ = module ? module : GetModuleHandleA(nullptr);
  commandLine_ = commandLine ? commandLine : "";
  showCommand_ = showCommand;
  // For example, "C:\Apps\viewer.exe" gives "viewer"; the title takes that name only while it is
  // still empty.
  if (appName_.empty()) {
    std::string path = modulePath();
    size_t slash = path.find_last_of("\\/");
    appName_ = path.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = appName_.rfind('.');
    if (dot != std::string::npos) appName_.resize(dot);
    if (title_.empty()) title_ = appName_;
  }
  return initInstance();
}

int Application::exitInstance() {
  // Unregisters the service name, frees both string handles, then uninitializes; the zeroed
  // instance makes a second call do nothing here.
  if (ddeInstance_) {
    if (ddeService_) {
      DdeNameService(ddeInstance_, static_cast<HSZ>(ddeService_), nullptr, DNS_UNREGISTER);
      DdeFreeStringHandle(ddeInstance_, static_cast<HSZ>(ddeService_));
    }
    if (ddeTopic_) DdeFreeStringHandle(ddeInstance_, static_cast<HSZ>(ddeTopic_));
    DdeUninitialize(ddeInstance_);
    ddeInstance_ = 0;
    ddeServerInstance = 0;
  }
  // The list is saved only into a profile that already exists; no profile is created at exit.
  if (recentFiles_ && profile_) recentFiles_->save(*profile_);
  return exitCode_;
}

bool Application::preTranslateMessage(MSG& msg) {
  // A filter may remove itself while it runs.
  std::vector<Window*> filters = filters_;
  // The membership check skips a filter that an earlier filter removed during this same pass.
  for (Window* w : filters)
    if (std::find(filters_.begin(), filters_.end(), w) != filters_.end() && w->filterMessage(msg)) return true;
  // Framework windows from the message's window up to its top level; a
  // floating pane's or bar's window goes on to the frame it belongs to, so
  // that frame's keys work there as they do when it is docked.
  for (HWND w = msg.hwnd; w;) {
    Window* obj = Window::fromHandle(w);
    if (obj && obj->preTranslateMessage(msg)) return true;
    // A child goes on to its parent; a top-level window stops the walk unless it is a MiniFrame,
    // which passes on to its key target.
    if (GetWindowLongA(w, GWL_STYLE) & WS_CHILD)
      w = GetParent(w);
    else if (auto* mini = dynamic_cast<MiniFrame*>(obj))
      w = mini->keyTarget();
    else
      w = nullptr;
  }
  // IsWindow skips dialogs that were destroyed but are still listed.
  for (HWND d : modeless_)
    if (IsWindow(d) && IsDialogMessageA(d, &msg)) return true;
  return false;
}

bool Application::onIdle(long count) {
  // Only the first pass does work, and false ends the idle phase after it.
  if (count == 0 && mainWindow_ && mainWindow_->hwnd()) mainWindow_->idleUpdate();
  return false;
}

int Application::run() {
  MSG msg;
  bool idle = true;
  long count = 0;
  for (;;) {
    // Idle passes run, with count 0, 1, 2..., while the queue is empty and onIdle keeps asking for
    // more.
    while (idle && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!onIdle(count++)) idle = false;
    }
    // GetMessage blocks; 0 means WM_QUIT, whose wParam becomes the exit code, and -1 (error) gives
    // exit code 1.
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      exitCode_ = got == 0 ? (int)msg.wParam : 1;
      return exitCode_;
    }
    if (!preTranslateMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // Mouse moves and timers alone do not restart the idle work.
    if (msg.message != WM_MOUSEMOVE && msg.message != WM_NCMOUSEMOVE && msg.message != WM_TIMER &&
        msg.message != WM_PAINT) {
      // Any other message starts the next idle phase again at pass 0.
      idle = true;
      count = 0;
    }
  }
}

void Application::pumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is recorded but does not stop the drain; the remaining messages are still handled.
    if (msg.message == WM_QUIT) {
      exitCode_ = (int)msg.wParam;
      quitSeen_ = true;
      continue;
    }
    if (!preTranslateMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // Exactly one idle pass, always with count 0.
  onIdle(0);
}

void Application::setRegistryKey(const std::string& company) {
  if (title_.empty()) title_ = appName_;
  // The new registry-backed profile replaces any earlier one, including an in-memory profile and
  // the values written to it.
  registryKey_ = profileKeyPath(company, title_);
  profile_ = std::make_unique<Profile>(makeRegistryStore(HKEY_CURRENT_USER, registryKey_));
}

void Application::setProfileStore(std::unique_ptr<ProfileStore> store) {
  profile_ = std::make_unique<Profile>(std::move(store));
}

Profile& Application::profile() {
  // Without a registry key the profile lives in memory for the run.
  if (!profile_) profile_ = std::make_unique<Profile>(std::make_unique<MemoryProfileStore>());
  return *profile_;
}

void Application::loadStdProfileSettings(int mruCount) {
  if (mruCount > 0) {
    // Each call replaces the list and reloads it; a count of 0 or less leaves any existing list
    // untouched.
    recentFiles_ = std::make_unique<RecentFileList>(mruCount);
    recentFiles_->load(profile());
  }
  // Read even when no recent-file list is made.
  previewPages_ = profile().getInt("Settings", "PreviewPages", 0);
}

void Application::addToRecentFileList(const std::string& path) {
  if (recentFiles_) recentFiles_->add(path);
}

void Application::addDocTemplate(DocTemplate* t) {
  // A null template is ignored; a non-null one is owned from here on.
  if (t) templates_.push_back(t);
}

Document* Application::openDocumentFile(const std::string& path) {
  if (templates_.empty()) return nullptr;
  for (DocTemplate* t : templates_) {
    // Each template is asked whether it has the path open before anything new is opened.
    if (Document* open = t->findDocument(path)) {
      // Already open: its first frame comes to the front.
      for (View* v : open->views())
        if (MdiChildFrame* f = v->parentFrame()) {
          f->activate();
          break;
        }
      return open;
    }
  }
  // A new open always goes to the first template, whatever the file's extension.
  return templates_.front()->openDocumentFile(path);
}

void Application::closeAllDocuments(bool endSession) {
  for (DocTemplate* t : templates_) t->closeAllDocuments(endSession);
}

void Application::reportOpenFailure(const std::string& path) {
  if (quiet_) return;
  std::string text = "Failed to open document.";
  if (!path.empty()) text = "Failed to open document " + path + ".";
  // The system's box: it wraps a long path, which a fitted box would not.
  MessageBoxA(mainWindow_ ? mainWindow_->hwnd() : nullptr, text.c_str(), title_.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

std::string Application::invalidPathText(const std::string& path) {
  // The beginning of the path is enough to recognise it.
  std::string shown = path.size() > 96 ? path.substr(0, 96) + "..." : path;
  return "The path or address is too long to open: it has " + std::to_string(path.size()) + " characters, at most " +
         std::to_string(MAX_PATH - 1) + " are allowed.\n\n" + shown;
}

void Application::reportInvalidPath(const std::string& path) {
  if (quiet_) return;
  MessageBoxA(mainWindow_ ? mainWindow_->hwnd() : nullptr, invalidPathText(path).c_str(), title_.c_str(),
              MB_OK | MB_ICONEXCLAMATION);
}

void Application::parseCommandLine(CommandLineInfo& info) {
  // The result goes both to the caller's info and to the copy that commandLineInfo() returns.
  info = fw::parseCommandLine(splitCommandLine(commandLine_));
  cmdInfo_ = info;
}

bool Application::processShellCommand(CommandLineInfo& info) {
  switch (info.shellCommand) {
    case ShellCommand::fileNew:
      // With no templates, a new-file request counts as success.
      if (!templates_.empty()) return templates_.front()->openDocumentFile(std::string()) != nullptr;
      return true;
    case ShellCommand::fileOpen:
      return openDocumentFile(info.fileName) != nullptr;
    case ShellCommand::filePrint:
    case ShellCommand::filePrintTo: {
      Document* d = openDocumentFile(info.fileName);
      if (!d) return false;
      // Print through the view's own command, then leave.
      if (mainWindow_) mainWindow_->routeCommandId(cmd::filePrint);
      if (mainWindow_ && mainWindow_->hwnd()) PostMessageA(mainWindow_->hwnd(), WM_CLOSE, 0, 0);
      return true;
    }
    case ShellCommand::fileDDE:
      // The shell sends its command through DDE; the window stays hidden
      // until a document opens.
      showCommand_ = SW_HIDE;
      return true;
    case ShellCommand::fileNothing:
      return true;
  }
  return true;
}

bool Application::executeDdeCommand(const std::string& command) {
  // [verb("argument")] or [verb]; several commands may follow each other.
  size_t pos = 0;
  bool any = false;
  // For example, [open("a.txt")][new] runs two commands; an unclosed '[' returns false after the
  // earlier commands have already run.
  while ((pos = command.find('[', pos)) != std::string::npos) {
    size_t end = command.find(']', pos);
    if (end == std::string::npos) return false;
    std::string item = command.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    std::string verb = item, arg;
    size_t paren = item.find('(');
    if (paren != std::string::npos) {
      verb = item.substr(0, paren);
      // The last ')' closes the argument, so the argument itself may contain parentheses.
      size_t close = item.rfind(')');
      if (close == std::string::npos || close < paren) return false;
      arg = item.substr(paren + 1, close - paren - 1);
      // Quotes are removed only when they are at both ends; the argument keeps its letter case
      // while the verb is lowercased.
      if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') arg = arg.substr(1, arg.size() - 2);
    }
    verb = appLower(verb);
    if (verb == "open") {
      // The hidden or minimized main window is shown and brought to the front before the open is
      // attempted.
      if (mainWindow_ && mainWindow_->hwnd()) {
        if (!IsWindowVisible(mainWindow_->hwnd())) ShowWindow(mainWindow_->hwnd(), SW_SHOW);
        if (IsIconic(mainWindow_->hwnd())) ShowWindow(mainWindow_->hwnd(), SW_RESTORE);
        SetForegroundWindow(mainWindow_->hwnd());
      }
      if (!openDocumentFile(arg)) return false;
    } else if (verb == "print" || verb == "printto") {
      if (!openDocumentFile(arg)) return false;
      if (mainWindow_) mainWindow_->routeCommandId(cmd::filePrint);
    } else if (verb == "new") {
      if (!templates_.empty()) templates_.front()->openDocumentFile(std::string());
    } else {
      return false;
    }
    any = true;
  }
  // Text with no bracketed command at all returns false.
  return any;
}

void Application::enableShellOpen() {
  if (shellOpen_) return;
  shellOpen_ = true;
  DWORD inst = 0;
  // Advise, poke and request transactions are refused, and notifications are skipped, so the
  // callback sees only connects and executes.
  if (DdeInitializeA(&inst, ddeCallback, APPCLASS_STANDARD | CBF_FAIL_ADVISES | CBF_FAIL_POKES | CBF_FAIL_REQUESTS | CBF_SKIP_ALLNOTIFICATIONS, 0) !=
      DMLERR_NO_ERROR)
    return;
  ddeInstance_ = inst;
  ddeServerInstance = inst;
  HSZ service = DdeCreateStringHandleA(inst, appName_.c_str(), CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(inst, "System", CP_WINANSI);
  ddeService_ = service;
  ddeTopic_ = topic;
  // Registers the application name as the DDE service that the shell connects to.
  DdeNameService(inst, service, nullptr, DNS_REGISTER);
}

void Application::registerShellFileTypes() {
  std::string exe = modulePath();
  for (DocTemplate* t : templates_) {
    std::string typeId = t->docString(DocField::regFileTypeId);
    std::string typeName = t->docString(DocField::regFileTypeName);
    std::string ext = t->docString(DocField::filterExt);
    if (typeId.empty()) continue;
    writeRegistryText(HKEY_CLASSES_ROOT, typeId, "", typeName.empty() ? typeId : typeName);
    // Icon index 1 of the executable's own resources.
    writeRegistryText(HKEY_CLASSES_ROOT, typeId + "\\DefaultIcon", "", exe + ",1");
    std::string open = "\"" + exe + "\"";
    // For example, "C:\v.exe" gives "\"C:\v.exe\" /dde" with shell open on and "\"C:\v.exe\"
    // \"%1\"" without it.
    open += shellOpen_ ? " /dde" : " \"%1\"";
    writeRegistryText(HKEY_CLASSES_ROOT, typeId + "\\shell\\open\\command", "", open);
    if (shellOpen_) writeRegistryText(HKEY_CLASSES_ROOT, typeId + "\\shell\\open\\ddeexec", "", "[open(\"%1\")]");
    writeRegistryText(HKEY_CLASSES_ROOT, typeId + "\\shell\\print\\command", "", "\"" + exe + "\" /p \"%1\"");
    if (!ext.empty()) {
      std::string current;
      // The extension is pointed at this type only when it has no default value or an empty one.
      if (!readRegistryText(HKEY_CLASSES_ROOT, ext, "", current) || current.empty())
        writeRegistryText(HKEY_CLASSES_ROOT, ext, "", typeId);
    }
  }
}

void Application::onFileOpen() {
  // Filter from the templates: "name|*.ext|" pairs, then all files.
  std::string filter;
  std::string defExt;
  for (DocTemplate* t : templates_) {
    std::string name = t->docString(DocField::filterName), ext = t->docString(DocField::filterExt);
    if (name.empty() || ext.empty()) continue;
    filter += name;
    filter += '\0';
    filter += "*" + ext;
    filter += '\0';
    // The first usable template sets the default extension, without its dot: ".txt" gives "txt".
    if (defExt.empty()) defExt = ext.substr(ext[0] == '.' ? 1 : 0);
  }
  filter += "All Files (*.*)";
  filter += '\0';
  filter += "*.*";
  filter += '\0';
  // The file name buffer holds up to 32768 characters, including the terminating NUL.
  std::string file(32768, '\0');
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = mainWindow_ ? mainWindow_->hwnd() : nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = (DWORD)file.size();
  ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
  ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ENABLESIZING;
  if (!GetOpenFileNameA(&ofn)) return;
  // The buffer is cut back at the first NUL, so only the chosen path remains.
  file.resize(strlen(file.c_str()));
  openDocumentFile(file);
}

bool Application::onFilePrintSetup() {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = mainWindow_ ? mainWindow_->hwnd() : nullptr;
  // The previous choice is passed in so the dialog starts from it; on Cancel the old handles stay
  // in place.
  pd.hDevMode = devMode_;
  pd.hDevNames = devNames_;
  pd.Flags = PD_PRINTSETUP;
  if (!PrintDlgA(&pd)) return false;
  devMode_ = pd.hDevMode;
  devNames_ = pd.hDevNames;
  return true;
}

// Duplicates are allowed; removeModeless takes out only the first match.
void Application::addModeless(HWND dialog) { modeless_.push_back(dialog); }

void Application::addMessageFilter(Window* w) {
  // A window already listed is not added a second time.
  if (std::find(filters_.begin(), filters_.end(), w) == filters_.end()) filters_.push_back(w);
}

void Application::removeMessageFilter(Window* w) { filters_.erase(std::remove(filters_.begin(), filters_.end(), w), filters_.end()); }

void Application::removeModeless(HWND dialog) {
  for (size_t i = 0; i < modeless_.size(); ++i)
    if (modeless_[i] == dialog) {
      modeless_.erase(modeless_.begin() + (std::ptrdiff_t)i);
      return;
    }
}

}  // namespace fw
