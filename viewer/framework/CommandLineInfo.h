// The program's command line as the shell gives it: a file to open or
// print, a DDE start, an embedded or automated start, no splash.
#pragma once

#include <string>
#include <vector>

namespace fw {

enum class ShellCommand { fileNew, fileOpen, filePrint, filePrintTo, fileDDE, fileNothing };

struct CommandLineInfo {
  ShellCommand shellCommand = ShellCommand::fileNew;
  std::string fileName;
  std::string printerName, driverName, portName;  // "/pt file printer driver port"
  bool showSplash = true;
  bool embedded = false;    // "/Embedding"
  bool automated = false;   // "/Automation"
  // Unknown flags and arguments after the file name, in order.
  std::vector<std::string> extra;
};

// Splits a command line (without the program name) the way the C runtime
// does: blanks separate, double quotes group, 2n backslashes before a
// quote give n backslashes and a quote, 2n+1 give a literal quote.
std::vector<std::string> splitCommandLine(const std::string& line);

// Reads the arguments: flags begin with '/' or '-' and compare without
// regard to case ("p" print, "pt" print to with three more arguments,
// "dde", "embedding", "automation", "nologo"); the first other argument
// is the file name (open, unless a print flag came).
CommandLineInfo parseCommandLine(const std::vector<std::string>& args);

}  // namespace fw
