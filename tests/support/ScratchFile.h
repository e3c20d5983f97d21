// Per-process scratch files, for tests and fuzz targets whose code under
// test opens or writes files by name. Fixed names in the shared temporary
// folder would collide between test programs run at once (several builds or
// checkouts on one machine).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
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

// The bytes of a file (one the code under test wrote); empty when it
// cannot be read.
inline std::string readWholeFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// A folder of this process's own under the temporary folder, made on first
// use and removed with what it holds at exit, with a trailing separator;
// names inside it need not be unique.
inline const std::string& scratchDir() {
  namespace fs = std::filesystem;
  struct Folder {
    fs::path made;
    std::string name;
    Folder() {
      std::random_device seed;
      std::mt19937_64 pick((uint64_t(seed()) << 32) ^ seed());
      for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
        fs::path p = fs::temp_directory_path() / ("pagora-test-" + std::to_string(pick()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) made = p;
      }
      name = ((made.empty() ? fs::temp_directory_path() : made) / "").string();
    }
    ~Folder() {
      std::error_code ec;
      if (!made.empty()) fs::remove_all(made, ec);
    }
  };
  static const Folder folder;
  return folder.name;
}
