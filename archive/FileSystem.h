// The operating-system layer under the archive reader's File: one file per
// platform. Paths arrive as the reader keeps them: an 8-bit ANSI name with
// "\" separators, and a wide name that is used instead when it is not empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace arc::fsys {

using Handle = intptr_t;
constexpr Handle kInvalid = -1;

struct Path {
  std::string name;
  std::u16string wide;
};

enum class OpenFailure { None, NotFound, Other };

Handle openRead(const Path& p, bool update, bool shared, OpenFailure* why);
// Creates anew (truncating). Does not follow a symbolic link at the last
// component, so that an extraction cannot be redirected by one.
Handle create(const Path& p);
bool close(Handle h);
int64_t read(Handle h, void* buf, size_t n);       // -1 on failure
bool write(Handle h, const void* buf, size_t n);   // the whole block or false
bool seek(Handle h, int64_t offset);               // from the start
int64_t tell(Handle h);
int64_t length(Handle h);
bool truncateHere(Handle h);
bool isDevice(Handle h);
// Sets the modification time: local MS-DOS time plus a sub-second remainder
// in units of 100 ns.
bool setModTime(Handle h, uint32_t dosTime, uint32_t remainder100ns);

bool remove(const Path& p);
enum class MkdirResult { Ok, BadPath, Error };
MkdirResult makeDir(const Path& p, uint32_t attributes);
bool exists(const Path& p);
bool isDirectory(const Path& p);
// True when the path names a symbolic link or other redirecting entry.
bool isLink(const Path& p);
bool setAttributes(const Path& p, uint32_t attributes);
bool setDirModTime(const Path& p, uint32_t dosTime);

// A file's creation, access and modification times as the system keeps them.
struct FileTimes {
  int64_t created = 0, accessed = 0, modified = 0;
};
bool getTimes(const Path& p, FileTimes& t);
bool setTimes(const Path& p, const FileTimes& t);
// The file's attributes, or 0xFFFFFFFF when it cannot be read.
uint32_t getAttributes(const Path& p);
// True where files have named streams ("file:stream") that wide names reach.
bool hasNamedStreams();

struct FoundFile {
  std::string name;       // the name part (ANSI)
  std::u16string wide;    // the name part as the system gives it, when it has wide names
  std::string shortName;  // the 8.3 form the system keeps for it, or empty
  bool directory = false;
};
// The entries of a folder ("." and ".." left out), in the system's order;
// the folder path ends in a separator or is empty for the current folder.
std::vector<FoundFile> listFolder(const Path& folder);

}  // namespace arc::fsys
