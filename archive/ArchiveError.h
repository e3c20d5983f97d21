// Internal error codes of the archive reader. A fatal condition throws
// ArchiveError; each interface function catches it, cleans up the handle's
// files and returns the mapped result code.
#pragma once

#include <cstdint>

namespace arc {

enum ErrorCode : int32_t {
  kErrSuccess = 0,
  kErrWarning = 1,
  kErrFatal = 2,  // a next volume is not an archive
  kErrCrc = 3,
  kErrWrite = 5,
  kErrOpen = 6,
  kErrMemory = 8,
  kErrCreate = 9,
  kErrUserBreak = 255,  // stop asked, or encrypted headers without a password
};

struct ArchiveError {
  int32_t code;
};

[[noreturn]] inline void raiseError(int32_t code) { throw ArchiveError{code}; }

}  // namespace arc
