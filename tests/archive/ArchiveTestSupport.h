// Helpers for the archive reader tests: fixture paths, a collecting data
// callback, scratch folders and the generator's byte patterns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveApi.h"

namespace arctest {

std::string fixture(const std::string& name);
// A fresh empty folder under the build tree.
std::filesystem::path scratch(const std::string& name);
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& data);

// The bytes tools/arcgen/arcgen.py stores as BIG.
std::string bigPattern();

struct Collector {
  std::vector<std::vector<uint8_t>> blocks;
  std::string password;  // answer to message 2; "\x01" refuses
  int passwordAsks = 0;
  int volumeAsks = 0;
  int volumeNotifies = 0;
  int stopAfterBlocks = -1;  // answer -1 to message 1 after this many blocks
  std::string data() const;
};
int32_t collect(uint32_t msg, intptr_t user, intptr_t p1, intptr_t p2);

// Opens in the given mode, or null; result in *openResult.
ArchiveHandle* open(const std::string& path, uint32_t mode, int32_t* openResult = nullptr);
std::vector<std::string> listNames(const std::string& path);

}  // namespace arctest
