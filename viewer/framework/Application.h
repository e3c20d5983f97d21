// The application object: start-up and exit, the message loop with idle
// processing and the pre-translate chain, the profile, the recent-file
// list, document templates, the command line and the shell (DDE open,
// file-type registration), and the stock Open and Print Setup commands.
// One object per program; its destructor runs at process exit.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "viewer/framework/CommandLineInfo.h"
#include "viewer/framework/CommandRouting.h"
#include "viewer/framework/Profile.h"
#include "viewer/framework/RecentFileList.h"

namespace fw {

class DocTemplate;
class Document;
class FrameWindow;
class Window;

class Application : public CommandTarget {
 public:
  // appName: the program's name (the DDE service, the default title).
  explicit Application(const std::string& appName = std::string());
  ~Application() override;
  static Application* instance();

  // The program's run: start(), then the loop until WM_QUIT, then
  // exitInstance(); returns the exit code. Called from WinMain.
  int runProgram(HINSTANCE module, const char* commandLine, int showCommand);

  // Records the module, command line and show state and runs
  // initInstance (runProgram's first step; tests call it alone).
  bool startInstance(HINSTANCE module, const char* commandLine, int showCommand);
  virtual bool initInstance() { return true; }
  virtual int exitInstance();
  // Sees every message first. The default asks the framework windows from
  // the message's window up to the main frame (views before frames), then
  // the modeless dialogs.
  virtual bool preTranslateMessage(MSG& msg);
  // Idle work between messages; count 0 is the first pass after a
  // message. The default updates the main frame's bars and panes on the
  // first pass. True asks for another pass.
  virtual bool onIdle(long count);
  // The loop: runs until WM_QUIT and returns its exit code.
  int run();
  // Handles every waiting message, then one idle pass (tests drive the
  // loop with this).
  void pumpMessages();
  // True once pumpMessages met WM_QUIT; its code is exitCode().
  bool quitSeen() const { return quitSeen_; }
  int exitCode() const { return exitCode_; }

  HINSTANCE module() const { return module_; }
  const std::string& appName() const { return appName_; }
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title) { title_ = title; }
  const std::string& rawCommandLine() const { return commandLine_; }
  int showCommand() const { return showCommand_; }

  // Profile: "Software\<company>\<title>" under HKEY_CURRENT_USER.
  void setRegistryKey(const std::string& company);
  const std::string& registryKey() const { return registryKey_; }
  // Replaces the store (tests, or a program without the registry).
  void setProfileStore(std::unique_ptr<ProfileStore> store);
  Profile& profile();
  int getProfileInt(const std::string& section, const std::string& name, int fallback) {
    return profile().getInt(section, name, fallback);
  }
  bool writeProfileInt(const std::string& section, const std::string& name, int value) {
    return profile().writeInt(section, name, value);
  }
  std::string getProfileString(const std::string& section, const std::string& name, const std::string& fallback = {}) {
    return profile().getString(section, name, fallback);
  }
  bool writeProfileString(const std::string& section, const std::string& name, const std::string& value) {
    return profile().writeString(section, name, value);
  }
  // Loads the recent-file list (mruCount entries, 0 for none) and
  // "PreviewPages" of "Settings".
  void loadStdProfileSettings(int mruCount = 4);
  RecentFileList* recentFiles() { return recentFiles_.get(); }
  virtual void addToRecentFileList(const std::string& path);

  // Templates (owned) and documents.
  void addDocTemplate(DocTemplate* t);
  const std::vector<DocTemplate*>& docTemplates() const { return templates_; }
  // Opens a file with the first template; an open document of the same
  // path is activated instead. None on failure.
  virtual Document* openDocumentFile(const std::string& path);
  void closeAllDocuments(bool endSession);
  // Shown when a document cannot be opened; quiet() turns it off.
  virtual void reportOpenFailure(const std::string& path);
  // A path or address refused for its length (Document::pathTooLong).
  virtual void reportInvalidPath(const std::string& path);
  static std::string invalidPathText(const std::string& path);
  void setQuiet(bool quiet) { quiet_ = quiet; }
  bool quiet() const { return quiet_; }

  FrameWindow* mainWindow() const { return mainWindow_; }
  void setMainWindow(FrameWindow* frame) { mainWindow_ = frame; }

  // Command line: parses rawCommandLine() into info; processes it (open,
  // print, DDE, nothing). A failed open returns false.
  void parseCommandLine(CommandLineInfo& info);
  virtual bool processShellCommand(CommandLineInfo& info);
  const CommandLineInfo& commandLineInfo() const { return cmdInfo_; }

  // DDE: answers [open("path")], [print("path")] and [new] on the topic
  // "System" of the service named appName.
  void enableShellOpen();
  // HKEY_CLASSES_ROOT: the templates' type identifier with its name, icon
  // and open command (with ddeexec when shell open is on); the extension
  // points at it when it has no association yet.
  void registerShellFileTypes();

  // Stock commands (registered on construction): Open (57601) with the
  // templates' filter, Print Setup (57606), the recent files, Exit.
  virtual void onFileOpen();
  // True when the user chose a printer (OK).
  virtual bool onFilePrintSetup();
  // The printer set-up as the print setup dialog left it (global handles
  // of DEVMODE and DEVNAMES, or none).
  HGLOBAL printerDevMode() const { return devMode_; }
  HGLOBAL printerDevNames() const { return devNames_; }

  // Modeless dialogs that get the dialog keys in the loop.
  void addModeless(HWND dialog);
  void removeModeless(HWND dialog);
  // Windows whose filterMessage sees every message first (the keyboard of
  // the menu bar and of the ribbon's key tips); not owned.
  void addMessageFilter(Window* w);
  void removeMessageFilter(Window* w);

  // The DDE command text handler (public for tests): true when understood.
  bool executeDdeCommand(const std::string& command);

 private:
  void registerStockCommands();
  std::string appName_, title_, registryKey_, commandLine_;
  HINSTANCE module_ = nullptr;
  int showCommand_ = SW_SHOWNORMAL;
  std::unique_ptr<Profile> profile_;
  std::unique_ptr<RecentFileList> recentFiles_;
  std::vector<DocTemplate*> templates_;
  FrameWindow* mainWindow_ = nullptr;
  CommandLineInfo cmdInfo_;
  std::vector<HWND> modeless_;
  std::vector<Window*> filters_;
  bool quiet_ = false;
  bool shellOpen_ = false;
  HGLOBAL devMode_ = nullptr, devNames_ = nullptr;
  int exitCode_ = 0;
  bool quitSeen_ = false;
  int previewPages_ = 0;
  unsigned long ddeInstance_ = 0;
  void* ddeService_ = nullptr;
  void* ddeTopic_ = nullptr;
};

}  // namespace fw
