// PagoraUpdater.exe: started by the viewer after it has shut down for an
// accepted update. It downloads nothing (there is no server whose download
// it could check); it says which version is available and where to install
// it, and starts the viewer again, which then deletes this copy.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "viewer/updater/UpdaterArgs.h"

namespace {

std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, -1, &s[0], n, nullptr, nullptr);
  s.resize(size_t(n - 1));
  return s;
}

std::string quote(const std::string& arg) {
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  return out + '"';
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* title = "Pindle Reader Updater";
  int argc = 0;
  wchar_t** argvW = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argvW && i < argc; ++i) args.push_back(narrow(argvW[i]));
  if (argvW) LocalFree(argvW);
  updater::UpdaterArgs a;
  std::string error;
  if (!updater::parseUpdaterArgs(args, &a, &error)) {
    MessageBoxA(nullptr, ("The updater was started with arguments it does not accept:\n" + error).c_str(), title,
                MB_OK | MB_ICONERROR);
    return 2;
  }
  std::string text = "Version " + a.version +
                     " of Pindle Reader is available.\n\n"
                     "This updater does not download it: get the new version from the maker and install it "
                     "into\n" +
                     a.folder + "\n\nPress OK to start the viewer again.";
  if (MessageBoxA(nullptr, text.c_str(), title, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return 1;
  std::string cmd = quote(a.viewerPath) + " -d" + a.copyPath;
  std::vector<char> buf(cmd.begin(), cmd.end());
  buf.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(a.viewerPath.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, a.folder.c_str(), &si,
                      &pi)) {
    MessageBoxA(nullptr, ("The viewer does not start:\n" + a.viewerPath).c_str(), title, MB_OK | MB_ICONERROR);
    return 3;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}
