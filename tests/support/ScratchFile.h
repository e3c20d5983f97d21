// A per-process scratch file for fuzz targets whose code under test opens
// documents by name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Writes the bytes to the scratch file named by tag; empty on failure.
inline std::string writeScratchFile(const char* tag, const uint8_t* data, size_t size) {
  static const std::string dir = std::filesystem::temp_directory_path().string();
  std::string path = (std::filesystem::path(dir) /
                      ("pagora-fuzz-" + std::string(tag) + "-" + std::to_string((long long)(intptr_t)&dir)))
                         .string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(path.c_str());
    return std::string();
  }
  return path;
}
