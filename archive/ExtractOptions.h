// Options under which a handle reads and extracts; fixed after opening except
// for the per-call fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveTypes.h"

namespace arc {

struct ExtractOptions {
  std::vector<std::string> fileMasks{"*"};
  std::vector<std::string> archiveNames;
  int overwriteMode = 1;  // 1 replace, 2 refuse
  int nameCase = 0;
  std::string password;  // at most 127 bytes
  char command = 'X';
  bool testMode = false;
  int32_t operation = 0;
  int32_t operationResult = 0;
  std::string destFolder;
  std::string destName;
  ArchiveDataCallback callback = nullptr;
  intptr_t userData = 0;

  // Asks the callback for a password (message 2). False when there is no
  // callback or it refuses.
  bool askPassword();
};

}  // namespace arc
