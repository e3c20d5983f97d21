/*
 * Validates the updater's three command-line arguments and splits the restart command into the
 * viewer path and the path of the updater copy. Each failure returns false and writes a reason
 * into *error; *out is written only when every check passes.
 */
#include "viewer/updater/UpdaterArgs.h"

#include <cctype>

namespace updater {

namespace {

// Lowercases the text and turns '/' into '\\', so paths compare alike regardless of case or
// separator.
std::string lower(std::string s) {
  for (char& c : s) c = c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool parseUpdaterArgs(const std::vector<std::string>& args, UpdaterArgs* out, std::string* error) {
  if (args.size() != 3) {
    *error = "expected 3 arguments (version, program folder, restart command), got " + std::to_string(args.size());
    return false;
  }
  UpdaterArgs a;
  a.version = args[0];
  if (a.version.empty() || a.version.size() > 64) {
    *error = "the version is empty or too long";
    return false;
  }
  for (char c : a.version) {
    if (!(c == '.' || (c >= '0' && c <= '9'))) {
      *error = "the version holds a character other than digits and dots";
      return false;
    }
  }
  a.folder = args[1];
  if (a.folder.size() < 3 || !(a.folder.back() == '\\' || a.folder.back() == '/')) {
    *error = "the program folder must be a full path ending in a separator";
    return false;
  }
  const std::string& restart = args[2];
  size_t d = restart.rfind(" -d");
  if (d == std::string::npos) {
    *error = "the restart command has no -d part";
    return false;
  }
  a.viewerPath = restart.substr(0, d);
  a.copyPath = restart.substr(d + 3);
  // With folder "c:\\app\\", "c:\\app\\v.exe" passes, but "c:\\app\\sub\\v.exe" fails on the
  // backslash found after the folder prefix.
  std::string v = lower(a.viewerPath), f = lower(a.folder);
  // Directly inside the folder, a program, no way up or out.
  if (v.compare(0, f.size(), f) != 0 || v.size() <= f.size() || v.find('\\', f.size()) != std::string::npos ||
      !endsWith(v, ".exe") || v.find("..") != std::string::npos || v.find('"') != std::string::npos) {
    *error = "the viewer to restart is not a program inside the program folder";
    return false;
  }
  // The copy path is the text after "-d" and must be non-empty.
  if (a.copyPath.empty() || a.copyPath.find('"') != std::string::npos) {
    *error = "the updater copy's path is missing or quoted";
    return false;
  }
  *out = a;
  return true;
}

}  // namespace updater
