// Fuzzes the older entries' ciphers with the reader's data path: key set-up
// from a password, decryption while an entry is read, and the old layout's
// enciphered comments. Input: a mode byte, a password length byte (mod 32),
// the password, then the payload. The mode's low three bits pick the layout
// and unpack version (old layout, 13, 15, 20, 26), bit 3 coding instead of
// storing, and bit 4 the kind of run:
// - clear: the payload is taken as an encrypted entry's packed bytes (and,
//   in the old layout, as an enciphered coded comment) and tested with the
//   password;
// - set: the payload is packed and encrypted by our packer, then read back
//   with the password, which must give it unchanged, and with a wrong one,
//   which must fail its check.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ArchiveApi.h"
#include "fuzz/archive/FuzzScratch.h"
#include "archive/Crc32.h"
#include "tools/arcpack/ArchiveWriter.h"

namespace {

struct Reading {
  std::string password;
  std::vector<uint8_t> data;
};

int32_t callback(uint32_t msg, intptr_t user, intptr_t p1, intptr_t p2) {
  Reading* r = reinterpret_cast<Reading*>(user);
  if (msg == kArcMsgPassword) {
    std::strncpy(reinterpret_cast<char*>(p1), r->password.c_str(), size_t(p2) - 1);
    return 0;
  }
  if (msg == kArcMsgData) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(p1);
    r->data.insert(r->data.end(), p, p + p2);
  }
  return msg == kArcMsgVolume ? -1 : 0;
}

const std::string& scratchFile() {
  static const std::string path = fuzzScratchPath("oldcipherfuzz");
  return path;
}

// Tests the archive's one entry with the password; its result, or -1 when
// the archive does not open or has no entry.
int32_t testEntry(const std::string& path, Reading& r) {
  char comment[512];
  ArchiveOpenRecord rec{};
  rec.archiveName = path.c_str();
  rec.openMode = 1;
  rec.commentBuffer = comment;
  rec.commentBufferSize = sizeof comment;
  ArchiveHandle* h = openArchive(&rec);
  if (!h) return -1;
  setArchiveDataCallback(h, callback, reinterpret_cast<intptr_t>(&r));
  ArchiveEntryHeader e;
  int32_t result = -1;
  if (readNextArchiveEntry(h, &e) == 0) result = extractArchiveEntry(h, 1, nullptr, nullptr);
  closeArchive(h);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const uint8_t kVersions[5] = {13, 13, 15, 20, 26};
  const int pick = (data[0] & 7) % 5;
  const bool coded = (data[0] & 8) != 0;
  const bool roundTrip = (data[0] & 16) != 0;
  size_t pwLen = data[1] % 32;
  if (size < 2 + pwLen) return 0;
  std::string password(reinterpret_cast<const char*>(data + 2), pwLen);
  password = password.substr(0, password.find('\0'));
  if (password.empty()) password = "pw";
  std::vector<uint8_t> payload(data + 2 + pwLen, data + size);
  if (payload.size() > (1u << 16)) payload.resize(1u << 16);

  arcpack::WriterOptions o;
  o.oldLayout = pick == 0;
  o.unpVer = kVersions[pick];
  arcpack::ArchiveWriter w(o);
  const std::string& path = scratchFile();
  if (roundTrip) {
    w.setPassword(password);
    w.addFile("f", payload, coded ? arcpack::ArchiveWriter::Method::Lz : arcpack::ArchiveWriter::Method::Stored);
    if (!w.writeTo(path)) return 0;
    Reading right{password, {}};
    if (testEntry(path, right) != 0 || right.data != payload) __builtin_trap();
    Reading wrong{password + "!", {}};
    // A wrong password may, very rarely, give a passing checksum by chance;
    // it must never crash or write past the entry.
    testEntry(path, wrong);
  } else {
    uint32_t unpSize = payload.size() >= 2 ? uint32_t(payload[0] | payload[1] << 8) : 0;
    if (o.oldLayout && coded) {
      arcpack::ArchiveComment c;
      c.packed = true;
      c.packedData = payload;
      c.text = std::string(unpSize % 512, 'c');
      w.setComment(c);
    }
    w.addPacked("f", payload, unpSize, 0, coded ? 0x33 : 0x30, o.unpVer, true);
    if (!w.writeTo(path)) return 0;
    Reading r{password, {}};
    testEntry(path, r);
  }
  std::remove(path.c_str());
  return 0;
}
