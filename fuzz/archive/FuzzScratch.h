// A scratch archive name in the temporary folder, unique to the process,
// for the archive fuzz targets that go through files.
#pragma once

#include <filesystem>
#include <random>
#include <string>

inline std::string fuzzScratchPath(const char* tag) {
  std::random_device rd;
  return (std::filesystem::temp_directory_path() / (std::string(tag) + "_" + std::to_string(rd()) + ".zpa")).string();
}
