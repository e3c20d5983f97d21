/*
 * Turns a raw command line into argument strings, then into a CommandLineInfo. splitCommandLine()
 * walks the string once, tracking whether it is inside quotes and how long each backslash run is.
 * parseCommandLine() sorts the pieces into flags and positional arguments. It chooses the shell
 * command only after the whole list is read, so a print flag may come before or after the file
 * name.
 */
#include "viewer/framework/CommandLineInfo.h"

#include <cctype>

namespace fw {

std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    // Blanks end an argument only outside quotes; the quote characters themselves are never copied
    // into the argument.
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        size_t slashes = 0;
        while (i < n && line[i] == '\\') {
          ++slashes;
          ++i;
        }
        // Worked example: three backslashes before a quote give one backslash plus a literal
        // quote, while two give one backslash and leave the quote to toggle quoting. A run not
        // followed by a quote stays as written.
        if (i < n && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        // "" inside quotes is a literal quote.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    // Input such as "" yields an empty argument, which is still pushed.
    out.push_back(arg);
  }
  return out;
}

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}
}  // namespace

CommandLineInfo parseCommandLine(const std::vector<std::string>& args) {
  CommandLineInfo info;
  bool print = false, printTo = false, dde = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "/" or "-" is not treated as a flag and falls through as a positional argument.
    if (a.size() > 1 && (a[0] == '/' || a[0] == '-')) {
      std::string flag = lower(a.substr(1));
      if (flag == "p") {
        print = true;
      } else if (flag == "pt") {
        printTo = true;
        // The printer, driver and port follow the file name.
      } else if (flag == "dde") {
        dde = true;
      } else if (flag == "embedding") {
        info.embedded = true;
        info.showSplash = false;
      } else if (flag == "automation") {
        info.automated = true;
        info.showSplash = false;
      } else if (flag == "nologo") {
        info.showSplash = false;
      } else {
        info.extra.push_back(a);
      }
      continue;
    }
    // The first positional argument is always the file name. The next three fill printer, driver
    // and port only if /pt was already seen by then; anything else goes to extra.
    if (info.fileName.empty()) {
      info.fileName = a;
    } else if (printTo && info.printerName.empty()) {
      info.printerName = a;
    } else if (printTo && info.driverName.empty()) {
      info.driverName = a;
    } else if (printTo && info.portName.empty()) {
      info.portName = a;
    } else {
      info.extra.push_back(a);
    }
  }
  // DDE takes precedence over both print flags. Print flags without a file name leave the default
  // fileNew, so "/p" alone still gives fileNew.
  if (dde)
    info.shellCommand = ShellCommand::fileDDE;
  else if (printTo && !info.fileName.empty())
    info.shellCommand = ShellCommand::filePrintTo;
  else if (print && !info.fileName.empty())
    info.shellCommand = ShellCommand::filePrint;
  else if (!info.fileName.empty())
    info.shellCommand = ShellCommand::fileOpen;
  return info;
}

}  // namespace fw
