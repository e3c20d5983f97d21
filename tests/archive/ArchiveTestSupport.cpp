/*
 * Implements the archive test helpers: fixture and scratch paths, whole-file reads and writes, the
 * generator's BIG pattern, and a callback that stores extracted blocks and counts password and
 * volume requests in a Collector passed as the user value.
 */
#include "ArchiveTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace arctest {

std::string fixture(const std::string& name) { return std::string(PG_TEST_DATA_DIR) + "/archive/" + name; }

// Clears anything left by an earlier run, so each call returns an empty folder.
std::filesystem::path scratch(const std::string& name) {
  std::filesystem::path p = std::filesystem::path(PG_BINARY_DIR) / "archive_scratch" / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out.write(data.data(), std::streamsize(data.size()));
}

// Byte i is (i*7 + i/256) mod 256; for i=300, 2101 mod 256 gives 53.
std::string bigPattern() {
  std::string s(70000, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = char((i * 7 + (i >> 8)) & 0xFF);
  return s;
}

std::string Collector::data() const {
  std::string s;
  for (const auto& b : blocks) s.append(b.begin(), b.end());
  return s;
}

// The user value carries the Collector; p1 and p2 are the data pointer and length, or the password
// buffer and its size.
int32_t collect(uint32_t msg, intptr_t user, intptr_t p1, intptr_t p2) {
  Collector* c = reinterpret_cast<Collector*>(user);
  switch (msg) {
    case kArcMsgData: {
      // With stopAfterBlocks at 2, the third data message returns -1 and stores nothing.
      if (c->stopAfterBlocks >= 0 && int(c->blocks.size()) >= c->stopAfterBlocks) return -1;
      const uint8_t* d = reinterpret_cast<const uint8_t*>(p1);
      c->blocks.emplace_back(d, d + p2);
      return 0;
    }
    case kArcMsgPassword:
      ++c->passwordAsks;
      if (c->password == "\x01") return -1;
      std::strncpy(reinterpret_cast<char*>(p1), c->password.c_str(), size_t(p2));
      return 0;
    case kArcMsgVolume:
      // A volume message with p2 zero is counted as a request and refused; any other is counted as
      // a notice.
      if (p2 == 0) {
        ++c->volumeAsks;
        return -1;
      }
      ++c->volumeNotifies;
      return 0;
  }
  return 0;
}

ArchiveHandle* open(const std::string& path, uint32_t mode, int32_t* openResult) {
  ArchiveOpenRecord rec{};
  rec.archiveName = path.c_str();
  rec.openMode = mode;
  ArchiveHandle* h = openArchive(&rec);
  if (openResult) *openResult = rec.openResult;
  return h;
}

// Each entry is passed over with operation 0; if opening fails the list is empty.
std::vector<std::string> listNames(const std::string& path) {
  std::vector<std::string> names;
  ArchiveHandle* h = open(path, 0);
  if (!h) return names;
  ArchiveEntryHeader e;
  while (readNextArchiveEntry(h, &e) == 0) {
    names.push_back(e.fileName);
    extractArchiveEntry(h, 0, nullptr, nullptr);
  }
  closeArchive(h);
  return names;
}

}  // namespace arctest
