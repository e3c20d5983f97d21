/*
 * Moves extraction across volumes and reads service data and archive comments. volumeSwitch closes
 * the current volume and opens the next one by its computed name, by the other numbering scheme,
 * or by names from the callback. It then positions the archive at the data of the continued block
 * and resets the EntryDataIO's packed size, split flag and packed CRC. readServiceData decodes the
 * current service block to memory or to a File and checks its size and CRC. readArchiveComment
 * uses it for the service-block comment and reads the two older comment layouts directly.
 */
#include "archive/Volume.h"

#include <cstring>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveError.h"
#include "archive/CodePage.h"
#include "archive/Crc32.h"
#include "archive/EntryDataIO.h"
#include "archive/EntryDecoder.h"
#include "archive/ExtractOptions.h"
#include "archive/PathNames.h"

namespace arc {

namespace {

// Upper bound on service data decoded into memory: 16 MiB.
constexpr size_t kMaxServiceData = 16u << 20;
// A callback that keeps offering names that do not open would loop forever.
constexpr int kMaxVolumeAsks = 64;

}  // namespace

bool volumeSwitch(Archive& arc, EntryDataIO* io, char command) {
  uint8_t type = arc.currentType();
  const EntryHeader& cur = type == kServiceBlock ? arc.serviceHead() : arc.entry();
  // Only file and service blocks marked as continuing are searched for in the next volume;
  // otherwise the next header is simply read.
  bool split = (type == kFileBlock || type == kServiceBlock) && (cur.flags & kEntrySplitAfter);
  int64_t pos = arc.tell();
  std::string prevName = arc.name();
  bool oldNumbering = !(arc.mainHeader().flags & kMainNewNumbering) || arc.oldFormat();
  arc.close();

  ExtractOptions& opt = arc.options();
  std::string next = nextVolumeName(prevName, oldNumbering);
  bool triedOld = false;
  int asks = 0;
  // A name that does not change (no digits to count up) names no next
  // volume; opening it would read the same volume again, forever.
  auto openOther = [&](const std::string& name) { return !equalIgnoringCase(name, prevName) && arc.open(name); };
  // Names are tried in this order: the computed name, then once the old-style name when new
  // numbering was in use, then names from the callback, up to kMaxVolumeAsks of them.
  while (!openOther(next)) {
    if (!triedOld && !oldNumbering) {
      triedOld = true;
      std::string alt = nextVolumeName(prevName, true);
      if (openOther(alt)) {
        next = alt;
        break;
      }
    }
    char buf[1024];
    std::memset(buf, 0, sizeof buf);
    // The callback gets a zeroed 1024-byte buffer holding the wanted name and may write another
    // name into it. The last byte is forced to zero afterwards, so the string always ends inside
    // the buffer.
    std::strncpy(buf, next.c_str(), sizeof buf - 1);
    if (!opt.callback || ++asks > kMaxVolumeAsks ||
        opt.callback(kArcMsgVolume, opt.userData, reinterpret_cast<intptr_t>(buf), 0) == -1) {
      opt.operationResult = 15;
      // On giving up, the previous volume is reopened at its old position so the caller can go on
      // with it.
      if (arc.open(prevName)) arc.seek(pos);
      return false;
    }
    buf[sizeof buf - 1] = 0;
    next = buf;
  }
  if (!arc.isArchive(true)) raiseError(kErrFatal);
  if (opt.callback) {
    char buf[1024];
    std::memset(buf, 0, sizeof buf);
    std::strncpy(buf, next.c_str(), sizeof buf - 1);
    // Mode 1 tells the callback that the volume was found; a -1 reply still stops the switch.
    if (opt.callback(kArcMsgVolume, opt.userData, reinterpret_cast<intptr_t>(buf), 1) == -1) return false;
  }
  size_t got = split ? arc.searchBlock(type) : arc.readHeader();
  if (got && arc.currentType() == kFileBlock) {
    arc.convertAttributes(arc.entry());
    // The entry's data starts packSize bytes before the next block, so the read position goes
    // there.
    arc.seek(arc.nextBlockPos() - int64_t(arc.entry().packSize));
  } else if (got && arc.currentType() == kServiceBlock) {
    arc.seek(arc.nextBlockPos() - int64_t(arc.serviceHead().packSize));
  }
  if (io) {
    if (!got || arc.currentType() == kEndBlock) {
      io->continuesInNextVolume = false;
    } else {
      const EntryHeader& h = arc.currentType() == kServiceBlock ? arc.serviceHead() : arc.entry();
      io->continuesInNextVolume = (h.flags & kEntrySplitAfter) != 0;
      io->setPackedSize(h.packSize);
    }
    // The packed CRC starts over for the new volume's part.
    io->packedCrc = 0xFFFFFFFF;
  }
  return true;
}

std::string firstVolumeName(const std::string& name, bool newNumbering) {
  std::string first = firstVolumeCandidate(name, newNumbering);
  if (fsys::exists(fsys::Path{first, {}})) return first;
  // When the first candidate is missing, each file whose name matches it with any extension is
  // opened. The first real archive not marked as a later volume is taken; with none, the candidate
  // is still returned.
  std::string mask = first;
  setExtension(mask, "*");
  std::string folder = folderPart(mask);
  for (const fsys::FoundFile& f : fsys::listFolder(fsys::Path{folder, {}})) {
    if (f.directory || f.name.empty() || !wildcardMatch(namePart(mask), f.name, MatchMode::Names)) continue;
    ExtractOptions options;
    FileRegistry registry;
    Archive candidate(options, &registry);
    if (candidate.open(folder + f.name) && candidate.isArchive(false) && !candidate.notFirstVolume)
      return folder + f.name;
  }
  return first;
}

bool Archive::readServiceData(std::vector<uint8_t>& out) {
  out.clear();
  // A failed read leaves the vector empty rather than holding partial data.
  if (readServiceData(&out, nullptr)) return true;
  out.clear();
  return false;
}

bool Archive::readServiceData(File& dest) { return readServiceData(nullptr, &dest); }

bool Archive::readServiceData(std::vector<uint8_t>* memory, File* dest) {
  EntryHeader& h = service_;
  // Refuses unless service_ is the header most recently read, judged by its CRC.
  if (h.headCrc != lastHeaderCrc_) return false;
  if (h.method < '0' || h.method > '5' || h.unpVer > 36) return false;
  // An empty block that does not continue has nothing to read; it counts as success, with nothing
  // written.
  if (h.packSize == 0 && !(h.flags & kEntrySplitAfter)) return true;
  if (memory && h.unpSize > kMaxServiceData) return false;
  if (h.method != '0' && !EntryDecoder::canDecode(h.unpVer)) return false;

  EntryDataIO io;
  io.reset();
  io.options = &options_;
  io.operation = 0;  // service data never reaches the data callback
  io.setSource(this);
  io.setPackedSize(h.packSize);
  io.continuesInNextVolume = (h.flags & kEntrySplitAfter) != 0;
  if (memory) {
    io.setTestMode(true);
    io.setMemoryTarget(memory, size_t(h.unpSize));
  } else {
    io.setDestination(dest);
  }
  if (h.flags & kEntryPassword) {
    if (options_.password.empty()) return false;
    io.setEncryption(h.unpVer, options_.password, h.hasSalt ? h.salt : nullptr);
  }
  seek(nextBlockPos_ - int64_t(h.packSize));
  if (h.method == '0') {
    std::vector<uint8_t> buf(0x10000);
    int64_t due = int64_t(h.unpSize);
    for (;;) {
      int64_t n = io.read(buf.data(), buf.size());
      if (n <= 0) break;
      // Stored data: copies what the source yields, but writes no more than unpSize bytes in
      // total.
      if (n > due) n = due;
      io.write(buf.data(), size_t(n));
      due -= n;
    }
  } else {
    EntryDecoder dec(io);
    dec.setExpectedSize(int64_t(h.unpSize));
    dec.run(h.unpVer, false);
  }
  // Success needs three things: the CRC of the unpacked data (kept inverted by io) must match, the
  // byte count must equal unpSize, and for memory the vector must have exactly that size.
  return (io.unpackedCrc() ^ 0xFFFFFFFF) == h.fileCrc && io.unpackedWritten() == h.unpSize &&
         (!memory || memory->size() == h.unpSize);
}

namespace {

// Decodes a packed comment (not solid, test mode) from the archive's current
// position; the comment is the last block of unpacked data written.
std::vector<uint8_t> unpackComment(Archive& arc, uint64_t packSize, int64_t unpSize, int version, bool oldCipher) {
  EntryDataIO io;
  io.reset();
  io.options = &arc.options();
  io.operation = 0;  // nothing reaches the data callback
  io.setSource(&arc);
  io.setPackedSize(packSize);
  io.setTestMode(true);
  if (oldCipher) io.setCommentEncryption();
  EntryDecoder dec(io);
  dec.setExpectedSize(unpSize);
  dec.run(version, false);
  // Empty when the decoder wrote nothing.
  if (!io.lastBlock) return {};
  return std::vector<uint8_t>(io.lastBlock, io.lastBlock + io.lastBlockSize);
}

}  // namespace

bool readArchiveComment(Archive& arc, std::string& out) {
  out.clear();
  if (!arc.commentPresent || !arc.isOpen()) return false;
  FilePositionGuard guard(arc);
  int64_t prefix = arc.prefixSize();
  if (arc.oldFormat()) {
    arc.seek(prefix + 7);
    uint8_t len[2];
    if (arc.read(len, 2) != 2) return false;
    // Old layout: a little-endian 16-bit length at prefix + 7, then the comment.
    size_t n = size_t(len[0] | len[1] << 8);
    if (arc.mainHeader().flags & 0x10) {
      // Packed: the unpacked length, then the data under the comment cipher,
      // in the 1.5 coding (the only one of this layout's time).
      if (n < 2 || arc.read(len, 2) != 2) return false;
      // n also counts the 2-byte unpacked length, so n - 2 packed bytes follow it.
      std::vector<uint8_t> text = unpackComment(arc, n - 2, int64_t(len[0] | len[1] << 8), 15, true);
      out.assign(text.begin(), text.end());
    } else {
      std::vector<char> buf(n);
      if (n && arc.read(buf.data(), n) != int64_t(n)) return false;
      out.assign(buf.begin(), buf.end());
    }
    oemToAnsi(out);
    return true;
  }
  if (arc.mainHeader().flags & kMainComment) {
    // The old comment block inside the main block.
    arc.seek(prefix + 20);
    uint8_t h[13];
    if (arc.read(h, 13) != 13) return false;
    uint16_t headCrc = uint16_t(h[0] | h[1] << 8);
    uint16_t headSize = uint16_t(h[5] | h[6] << 8);
    uint16_t unpSize = uint16_t(h[7] | h[8] << 8);
    uint8_t unpVer = h[9], method = h[10];
    uint16_t commCrc = uint16_t(h[11] | h[12] << 8);
    // The 16-bit header CRC is the low half of the CRC-32 over the 11 bytes after it.
    if (uint16_t(~crc32Update(0xFFFFFFFF, h + 2, 11)) != headCrc) return false;
    if (headSize < 13) return false;
    std::vector<uint8_t> text;
    if (method != '0') {
      if (unpVer < 15 || unpVer > 36 || method > '5') return false;
      // The packed data is whatever follows the 13-byte header: headSize - 13 bytes.
      text = unpackComment(arc, headSize - 13u, unpSize, unpVer, false);
    } else {
      text.resize(headSize - 13u);
      if (!text.empty() && arc.read(text.data(), text.size()) != int64_t(text.size())) return false;
    }
    if (uint16_t(~crc32Update(0xFFFFFFFF, text.data(), text.size())) != commCrc) return false;
    out.assign(text.begin(), text.end());
    oemToAnsi(out);
    return true;
  }
  arc.seek(prefix + 7 + arc.mainHeader().headSize);
  if (!arc.searchServiceBlock("CMT")) return false;
  std::vector<uint8_t> data;
  if (!arc.readServiceData(data)) return false;
  // With attribute bit 0 set, the data is read as UTF-16 little-endian, stopping at the first zero
  // unit and dropping an odd final byte. If that text cannot be converted, non-ASCII units become
  // '?'.
  if (arc.serviceHead().attributes & 0x01) {
    std::u16string wide;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      char16_t c = char16_t(data[i] | data[i + 1] << 8);
      if (c == 0) break;
      wide.push_back(c);
    }
    if (!wideToAnsi(wide, out)) {
      out.clear();
      for (char16_t c : wide) out.push_back(c < 0x80 ? char(c) : '?');
    }
  } else {
    out.assign(data.begin(), data.end());
  }
  return true;
}

}  // namespace arc
