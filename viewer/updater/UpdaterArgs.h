// The updater's three arguments: the new version, the program folder, and
// the viewer's restart command line ("<viewer path> -d<updater copy path>").
// Checked before anything is shown or started: the viewer it restarts must
// be a program directly inside the named folder.
#pragma once

#include <string>
#include <vector>

namespace updater {

struct UpdaterArgs {
  std::string version;     // digits and dots only
  std::string folder;      // the program folder, ending in a separator
  std::string viewerPath;  // the viewer to restart, inside `folder`
  std::string copyPath;    // the updater copy the restarted viewer deletes
};

// False with the reason when the arguments (argv[1..3]) are not what the
// viewer passes.
bool parseUpdaterArgs(const std::vector<std::string>& args, UpdaterArgs* out, std::string* error);

}  // namespace updater
