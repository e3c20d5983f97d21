// Small fixture fonts of tests/data/fontfile and helpers to damage copies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fontfile_test {

// Reads the named file from the test data's fontfile directory in 4096-byte chunks. A file that
// cannot be opened yields an empty vector, the same as an empty file, so callers cannot tell the
// two apart.
inline std::vector<char> readFixture(const std::string& name) {
  std::string path = std::string(PG_TEST_DATA_DIR) + "/fontfile/" + name;
  std::vector<char> v;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
    fclose(f);
  }
  return v;
}

// Big-endian reads with no bounds check: the caller must ensure that p + 3 (or p + 1 for getU16)
// lies inside v.
inline uint32_t getU32(const std::vector<char>& v, size_t p) {
  return (uint32_t(uint8_t(v[p])) << 24) | (uint32_t(uint8_t(v[p + 1])) << 16) | (uint32_t(uint8_t(v[p + 2])) << 8) |
         uint8_t(v[p + 3]);
}
inline unsigned getU16(const std::vector<char>& v, size_t p) { return (uint8_t(v[p]) << 8) | uint8_t(v[p + 1]); }
inline void putU16(std::vector<char>& v, size_t p, unsigned x) {
  v[p] = char(x >> 8);
  v[p + 1] = char(x);
}
inline void putU32(std::vector<char>& v, size_t p, uint32_t x) {
  putU16(v, p, x >> 16);
  putU16(v, p + 2, x & 0xffff);
}

// Directory record position of a table of an sfnt at offset 0; 0 if absent.
inline size_t tableRecord(const std::vector<char>& v, const char* tag) {
  // The sfnt header keeps numTables at offset 4, and the table records follow from offset 12, 16
  // bytes each, with the 4-byte tag first. 0 cannot be a real record, so it signals absence.
  unsigned n = getU16(v, 4);
  for (unsigned i = 0; i < n; ++i) {
    size_t r = 12 + 16 * i;
    if (std::string(&v[r], 4) == tag) return r;
  }
  return 0;
}
// Reads the offset field, 8 bytes into the table record; the caller must know the tag is present.
inline size_t tableOffset(const std::vector<char>& v, const char* tag) { return getU32(v, tableRecord(v, tag) + 8); }

}  // namespace fontfile_test
