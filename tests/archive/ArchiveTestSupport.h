// Helpers for the archive reader tests: fixture paths, a collecting data
// callback, scratch folders and the generator's byte patterns.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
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

// Test data makers. They are inline, compiled with each test program: the
// Windows test programs build at -O1 and their libraries at -O3, and the
// random engine's shared code taken from one then broke a register the
// other relied on.
inline std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> utf16le(const std::u16string& s) {
  std::vector<uint8_t> d;
  for (char16_t c : s) {
    d.push_back(uint8_t(c));
    d.push_back(uint8_t(c >> 8));
  }
  return d;
}

// Text-like data: words from a small vocabulary with numbers, so that there
// are near and far matches, cache hits and literals.
inline std::vector<uint8_t> wordy(size_t size, uint32_t seed) {
  static const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta ", "eta, ", "theta "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    if (rng() % 7 == 0) {
      std::string n = std::to_string(rng() % 100000) + " ";
      out.insert(out.end(), n.begin(), n.end());
    } else {
      const char* w = words[rng() % 8];
      out.insert(out.end(), w, w + std::strlen(w));
    }
  }
  out.resize(size);
  return out;
}

inline std::vector<uint8_t> noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = uint8_t(rng());
  return out;
}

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
