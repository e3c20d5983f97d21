// The short-name fix: an output name that only matches an existing file's
// short 8.3 name must not replace that file. The existing file is moved
// aside to a free temporary name, a placeholder of the requested name is
// made, and the file is moved back, which gives it a new short name; the
// placeholder then goes. Where the system derives short names from long
// ones (Wine), the moved-back file keeps its short name, so the placeholder
// stays to hold the name for the output (or, for a folder, the name counts
// as still taken). The steps are portable; the Windows file layer supplies
// the file operations.
#pragma once

#include <string>

#include "archive/FileSystem.h"

namespace arc {

// The file operations the fix needs; paths are in one folder.
class ShortNameOps {
public:
  virtual ~ShortNameOps() = default;
  // The file that a search for the path finds: its long and short name
  // parts (the short one empty when it has none); false when none is found.
  virtual bool find(const fsys::Path& p, std::string& longName, std::string& shortName) = 0;
  virtual bool exists(const fsys::Path& p) = 0;
  virtual bool move(const fsys::Path& from, const fsys::Path& to) = 0;
  // Creates a new empty file (not replacing one) and closes it.
  virtual bool createPlaceholder(const fsys::Path& p) = 0;
  virtual bool remove(const fsys::Path& p) = 0;
};

// True when a requested name part only reaches a file by its short name.
bool matchesOnlyShortName(const std::string& requested, const std::string& longName, const std::string& shortName);

enum class ShortNameFixResult {
  None,        // the name is not another file's short name, or nothing could be done
  Freed,       // the other file has a new short name; the requested name is free
  Held,        // an empty placeholder holds the requested name (only when asked to keep it)
  StillTaken,  // the other file kept its short name; the name still reaches it
};

// keepPlaceholder: an output file will replace the placeholder.
ShortNameFixResult fixShortName(const fsys::Path& requested, ShortNameOps& ops, bool keepPlaceholder);

// The fix on this system's files (Windows keeps short names; elsewhere there
// are none and nothing is done).
ShortNameFixResult fixShortNameOnDisk(const fsys::Path& requested, bool keepPlaceholder);

// The temporary names tried, in order: "rtmp0", "rtmp123", ... below 10,000.
std::string shortNameFixTempName(int index);
constexpr int kShortNameFixTempNames = 82;  // 0, 123, ..., 9963

}  // namespace arc
