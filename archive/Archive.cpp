/*
 * Recognizes an archive and reads its block headers one at a time, in either the current layout or
 * an older one. isArchive finds the marker, possibly after a prefix, reads the main header,
 * derives the archive-wide flags, and peeks at the following blocks before restoring the position.
 * Each readHeader call records where its block starts and where the next one begins, and fills the
 * main, entry, service or end record for the block's type. It leaves the file just after the
 * header, so a caller either reads the block's data or calls seekToNext.
 */
#include "archive/Archive.h"

#include <cstring>

#include "archive/ArchiveError.h"
#include "archive/CodePage.h"
#include "archive/Crc32.h"
#include "archive/ExtractOptions.h"
#include "archive/PathNames.h"

namespace arc {

namespace {

const uint8_t kMarker[7] = {'z', 'p', 'a', '!', 0x1A, 0x07, 0x00};
const uint8_t kOldMarker[4] = {'z', 'p', 'a', '^'};
constexpr size_t kScanSize = 0x80000 - 16;
constexpr size_t kMaxNameField = 4095;
// Name bytes beyond kMaxNameField are skipped unread, and stored 8-bit names are cut to kMaxName
// bytes.
constexpr size_t kMaxName = 1023;

bool isMarker(const uint8_t* p) { return std::memcmp(p, kMarker, 7) == 0; }
bool isOldMarker(const uint8_t* p) { return std::memcmp(p, kOldMarker, 4) == 0; }

// The header check is the low 16 bits of the inverted CRC-32, so 0xFFFF1234 gives 0xEDCB.
uint16_t crc16Of(uint32_t crc) { return uint16_t(~crc & 0xFFFF); }

// The byte after an ANSI lead byte is skipped, so a trail byte equal to '/' inside a double-byte
// character is not turned into a separator.
void unifySeparators(std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (isAnsiLeadByte(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    if (s[i] == '/') s[i] = '\\';
  }
}

}  // namespace

Archive::Archive(ExtractOptions& options, FileRegistry* registry) : File(registry), options_(options) {}

bool Archive::isArchive(bool acceptBrokenMain) {
  if (!isOpen() || isDevice()) return false;
  uint8_t head[7];
  if (read(head, 7) != 7) return false;
  prefixSize_ = 0;
  oldFormat_ = false;
  if (isMarker(head)) {
    // positioned after the marker
  } else if (isOldMarker(head)) {
    oldFormat_ = true;
    seek(0);
  } else {
    std::vector<uint8_t> buf(kScanSize);
    int64_t start = tell();
    int64_t got = read(buf.data(), buf.size());
    if (got <= 0) return false;
    size_t n = size_t(got);
    bool found = false;
    for (size_t i = 0; i + 4 <= n && !found; ++i) {
      if (i + 7 <= n && isMarker(&buf[i])) {
        prefixSize_ = start + int64_t(i);
        seek(prefixSize_ + 7);
        found = true;
      } else if (isOldMarker(&buf[i])) {
        // An old-style match past the buffer's first byte counts only if the four bytes at file
        // offset 28 equal the literal. This check applies when the read began before offset 28 and
        // more than 31 bytes came back; with start 7 those bytes are buf[21]. Otherwise the match
        // is passed over and the scan goes on.
        if (i > 0 && start < 28 && n > 31) {
          size_t at = size_t(28 - start);
          if (std::memcmp(&buf[at], "ZARU", 4) != 0) continue;
        }
        prefixSize_ = start + int64_t(i);
        oldFormat_ = true;
        seek(prefixSize_);
        found = true;
      }
    }
    if (!found) return false;
  }

  main_ = MainHeader();
  brokenHeader = false;
  encryptedHeaders = false;
  if (readHeader() == 0 || currentType_ != kMainBlock) return false;
  seekToNext();
  if (!oldFormat_) {
    // Only the current format has its main header checked, and acceptBrokenMain lets a mismatch
    // through.
    if (crc16Of(raw_.headerCrc(false)) != main_.headCrc && !acceptBrokenMain) return false;
  }
  uint16_t f = main_.flags;
  volume = f & kMainVolume;
  solid = f & kMainSolid;
  locked = f & kMainLock;
  recoveryPresent = f & kMainRecovery;
  encryptedHeaders = f & kMainPassword;
  commentPresent = f & kMainComment;
  signedArchive = main_.posAv != 0 || main_.highPosAv != 0;
  if (main_.encryptVer > 36) {
    options_.operationResult = 14;
    return false;
  }
  // With encrypted headers the following blocks cannot be peeked at, so only the main flags
  // decide.
  notFirstVolume = encryptedHeaders && !(f & kMainFirstVolume);
  // Reads past service blocks, at most 4096 headers, to learn of a comment block and of split
  // entries. It then restores the position and header state, so the caller resumes just after the
  // main header.
  if (!encryptedHeaders) {
    int64_t savedPos = tell(), savedCur = curBlockPos_, savedNext = nextBlockPos_;
    uint8_t savedType = currentType_;
    bool savedBroken = brokenHeader;
    for (int guard = 0; guard < 4096; ++guard) {
      if (readHeader() == 0) break;
      if (currentType_ == kServiceBlock) {
        if (service_.name == "CMT") commentPresent = true;
        if ((service_.flags & kEntrySplitBefore) || (volume && !(f & kMainFirstVolume))) notFirstVolume = true;
        seekToNext();
        continue;
      }
      if (currentType_ == kFileBlock &&
          ((entry_.flags & kEntrySplitBefore) || (volume && entry_.unpVer >= 29 && !(f & kMainFirstVolume))))
        notFirstVolume = true;
      break;
    }
    seek(savedPos);
    curBlockPos_ = savedCur;
    nextBlockPos_ = savedNext;
    currentType_ = savedType;
    brokenHeader = savedBroken;
  }
  if (!volume || !notFirstVolume) firstVolumeName = name();
  return true;
}

size_t Archive::readHeader() {
  if (!isOpen()) return 0;
  return oldFormat_ ? readHeaderOld() : readHeaderCurrent();
}

size_t Archive::readHeaderCurrent() {
  curBlockPos_ = tell();
  raw_.reset();
  // Decryption applies only once encryptedHeaders is set, which happens after the main header is
  // read, and only to blocks starting at least 20 bytes past the prefix.
  bool decrypt = encryptedHeaders && curBlockPos_ >= prefixSize_ + 20;
  if (decrypt) {
    uint8_t salt[8];
    if (read(salt, 8) != 8) return 0;
    // A password of the callback's, even an empty one, lets the read go on.
    if (options_.password.empty() && !options_.askPassword()) {
      close();
      raiseError(kErrUserBreak);
    }
    // The key is derived again for every header from the password and that header's own salt.
    headerKey_.initFromPassword(options_.password, salt, false, main_.encryptVer >= 36);
    raw_.attach(this, &headerKey_);
  } else {
    raw_.attach(this, nullptr);
  }

  raw_.fill(7);
  if (raw_.dataSize() == 0) return 0;
  uint16_t headCrc = raw_.getWord16();
  uint8_t type = raw_.getByte();
  uint16_t flags = raw_.getWord16();
  uint16_t headSize = raw_.getWord16();
  if (headSize < 7) {
    brokenHeader = true;
    return 0;
  }
  size_t rest = headSize - 7u;
  if (type == kOldCommentBlock || (type == kMainBlock && (flags & kMainComment))) rest = 6;
  raw_.fill(rest);
  nextBlockPos_ = curBlockPos_ + headSize;

  // Adds a data size without signed overflow. For example, with nextBlockPos_ at 100, any size
  // above INT64_MAX - 100 would wrap.
  auto addData = [&](uint64_t size) {
    if (size > uint64_t(INT64_MAX - nextBlockPos_))
      nextBlockPos_ = curBlockPos_;  // caught below as a damaged header
    else
      nextBlockPos_ += int64_t(size);
  };

  switch (type) {
    case kMainBlock:
      main_.headCrc = headCrc;
      main_.flags = flags;
      main_.headSize = headSize;
      main_.highPosAv = raw_.getWord16();
      main_.posAv = raw_.getWord32();
      main_.encryptVer = (flags & kMainEncryptVer) ? raw_.getByte() : 0;
      break;
    case kFileBlock:
    case kServiceBlock: {
      EntryHeader& h = type == kFileBlock ? entry_ : service_;
      h = EntryHeader();
      h.type = type;
      h.headCrc = headCrc;
      readEntryFields(h, type, flags, headSize);
      addData(h.packSize);
      break;
    }
    case kOldServiceBlock:
    case kRecoveryBlock:
      addData(raw_.getWord32());
      break;
    case kEndBlock:
      end_ = EndHeader();
      end_.flags = flags;
      if (flags & kEndDataCrc) end_.dataCrc = raw_.getWord32();
      if (flags & kEndVolNumber) end_.volNumber = raw_.getWord16();
      break;
    case kOldCommentBlock:
    case kOldAuthBlock:
    case kSignBlock:
      break;
    default:
      if (flags & kLongBlock) addData(raw_.getWord32());
      break;
  }

  lastHeaderCrc_ = crc16Of(raw_.headerCrc(false));
  currentType_ = type;

  if (decrypt) {
    // On disk the header follows its 8-byte salt and is padded to a multiple of 16. For example,
    // headSize 45 pads to 48, so 3 + 8 = 11 bytes are added.
    nextBlockPos_ += int64_t(((headSize + 15u) & ~15u) - headSize) + 8;
    if (lastHeaderCrc_ != headCrc) {
      bool tolerated = false;
      // A check mismatch is tolerated only for an end block with kEndReserved whose file ends in
      // seven zero bytes. Otherwise the file is closed and the header reported broken.
      if (type == kEndBlock && (flags & kEndReserved)) {
        FilePositionGuard g(*this);
        uint8_t tail[7];
        seek(-7, Whence::End);
        tolerated = read(tail, 7) == 7 && std::memcmp(tail, "\0\0\0\0\0\0\0", 7) == 0;
      }
      if (!tolerated) {
        close();
        brokenHeader = true;
        return 0;
      }
    }
  }
  // Every block must move the position forward. This also catches the overflow case of addData,
  // and without it a reader could loop on one block.
  if (nextBlockPos_ <= curBlockPos_) {
    brokenHeader = true;
    return 0;
  }
  return raw_.dataSize();
}

void Archive::readEntryFields(EntryHeader& h, uint8_t type, uint16_t flags, uint16_t headSize) {
  h.flags = flags;
  h.headSize = headSize;
  uint32_t packLow = raw_.getWord32();
  uint32_t unpLow = raw_.getWord32();
  h.hostOs = raw_.getByte();
  h.fileCrc = raw_.getWord32();
  h.fileTime = raw_.getWord32();
  h.unpVer = raw_.getByte();
  h.method = raw_.getByte();
  uint16_t nameSize = raw_.getWord16();
  h.attributes = raw_.getWord32();
  uint32_t packHigh = 0, unpHigh = 0;
  // Without kEntryLarge, an unpacked low word of 0xFFFFFFFF becomes the size 0x7FFFFFFF00000000.
  if (flags & kEntryLarge) {
    packHigh = raw_.getWord32();
    unpHigh = raw_.getWord32();
  } else if (unpLow == 0xFFFFFFFF) {
    unpLow = 0;
    unpHigh = 0x7FFFFFFF;
  }
  h.packSize = uint64_t(packHigh) << 32 | packLow;
  h.unpSize = uint64_t(unpHigh) << 32 | unpLow;
  size_t nameOffset = raw_.position();

  // Name bytes past kMaxNameField are stepped over, so the salt and time fields that follow still
  // line up.
  size_t readLen = nameSize < kMaxNameField ? nameSize : kMaxNameField;
  std::vector<uint8_t> field(readLen);
  if (readLen) raw_.getBytes(field.data(), readLen);
  if (nameSize > readLen) raw_.setPosition(raw_.position() + (nameSize - readLen));

  if (type == kFileBlock) {
    decodeName(h, field);
  } else {
    size_t z = 0;
    while (z < field.size() && field[z]) ++z;
    h.name.assign(field.begin(), field.begin() + long(z < kMaxName ? z : kMaxName));
    // The service data lies between the name and the salt.
    int64_t dataSize = int64_t(headSize) - int64_t(nameOffset) - int64_t(nameSize) - ((flags & kEntrySalt) ? 8 : 0);
    if (dataSize > 0) {
      h.serviceData.resize(size_t(dataSize));
      raw_.getBytes(h.serviceData.data(), h.serviceData.size());
    }
  }
  if (flags & kEntrySalt) {
    h.hasSalt = true;
    raw_.getBytes(h.salt, 8);
  }
  if (flags & kEntryExtTime) readExtTimes(h);

  uint32_t crc = raw_.headerCrc((flags & kEntryComment) != 0);
  // A failed check does not stop the read. The header is flagged, brokenHeader is set, and a
  // service name gets a visible suffix.
  if (crc16Of(crc) != h.headCrc) {
    h.crcOk = false;
    brokenHeader = true;
    if (type == kServiceBlock) h.name += "- ???";
  }
}

void Archive::decodeName(EntryHeader& h, const std::vector<uint8_t>& field) {
  size_t z = 0;
  while (z < field.size() && field[z]) ++z;
  // With kEntryUnicode and no zero byte, the whole field is UTF-8. The 8-bit name is its ANSI form
  // turned to OEM; if that conversion fails, ASCII characters are kept and every other character
  // becomes '_'.
  if ((h.flags & kEntryUnicode) && z == field.size()) {
    h.wideName = utf8ToWide(field.data(), field.size());
    std::string ansi;
    if (!wideToAnsi(h.wideName, ansi)) {
      ansi.clear();
      for (char16_t c : h.wideName) ansi.push_back(c < 0x80 ? char(c) : '_');
    }
    ansiToOem(ansi);
    h.name = ansi;
  } else {
    // Otherwise the bytes up to the zero are the 8-bit name, and with kEntryUnicode the bytes
    // after it are the encoded wide name.
    h.name.assign(field.begin(), field.begin() + long(z));
    if (h.flags & kEntryUnicode)
      h.wideName = decodeEncodedName(field.data(), z, field.data() + z + 1, field.size() - z - 1);
  }
  if (h.name.size() > kMaxName) h.name.resize(kMaxName);
  if (h.wideName.empty()) h.flags &= uint16_t(~kEntryUnicode);

  // Older entries mark a directory with attribute bit 0x10, the same value assigned to directories
  // below.
  if (h.unpVer < 20 && (h.attributes & 0x10)) h.flags |= kEntryDirectory;
  if (h.hostOs > 5) h.attributes = h.isDirectory() ? 0x10 : 0x20;
  unifySeparators(h.name);
  for (char16_t& c : h.wideName)
    if (c == '/') c = '\\';
  if (options_.nameCase == 1)
    for (char& c : h.name) c = upperAnsi(c);
  else if (options_.nameCase == 2)
    for (char& c : h.name) c = lowerAnsi(c);
}

// The 16-bit flags hold four 4-bit fields, the first in the top nibble, and bit 8 of a field says
// that time is present. The first time reuses fileTime, while each other time has a 32-bit value
// read and dropped. The low two bits count remainder bytes placed at the top of a 24-bit value, so
// one byte 0x12 gives 0x120000, and bit 4 adds one second.
void Archive::readExtTimes(EntryHeader& h) {
  uint16_t flags = raw_.getWord16();
  for (int i = 0; i < 4; ++i) {
    unsigned mode = (flags >> ((3 - i) * 4)) & 0xF;
    if (!(mode & 8)) continue;
    if (i != 0) raw_.getWord32();
    unsigned count = mode & 3;
    uint32_t rem = 0;
    for (unsigned j = 0; j < count; ++j) rem |= uint32_t(raw_.getByte()) << ((j + 3 - count) * 8);
    if (i == 0) h.mtimeRemainder = rem + ((mode & 4) ? 10000000u : 0u);
  }
}

size_t Archive::readHeaderOld() {
  curBlockPos_ = tell();
  raw_.reset();
  raw_.attach(this, nullptr);
  // The block at the prefix is the old main header. Its size sits at offset 4, and only the low
  // six flag bits are kept.
  if (curBlockPos_ == prefixSize_) {
    raw_.fill(7);
    if (raw_.dataSize() < 7) return 0;
    raw_.setPosition(4);
    main_ = MainHeader();
    main_.headSize = raw_.getWord16();
    main_.flags = raw_.getByte() & 0x3F;
    nextBlockPos_ = curBlockPos_ + main_.headSize;
    currentType_ = kMainBlock;
  } else {
    // Old file headers have 21 fixed bytes followed by the name, and no header check is made on
    // them; the name bytes are excluded from the initial read.
    raw_.fill(21);
    if (raw_.dataSize() == 0) return 0;
    EntryHeader& h = entry_;
    h = EntryHeader();
    h.type = kFileBlock;
    h.packSize = raw_.getWord32();
    h.unpSize = raw_.getWord32();
    h.fileCrc = raw_.getWord16();
    h.headSize = raw_.getWord16();
    h.fileTime = raw_.getWord32();
    h.attributes = raw_.getByte();
    h.flags = uint16_t(raw_.getByte() | kLongBlock);
    h.unpVer = raw_.getByte() == 2 ? 13 : 10;
    uint8_t nameSize = raw_.getByte();
    h.method = uint8_t(raw_.getByte() + 0x30);
    raw_.fill(nameSize);
    std::vector<uint8_t> field(nameSize);
    if (nameSize) raw_.getBytes(field.data(), nameSize);
    h.flags &= uint16_t(~kEntryUnicode);
    decodeName(h, field);
    nextBlockPos_ = curBlockPos_ + h.headSize + int64_t(h.packSize);
    currentType_ = kFileBlock;
  }
  if (nextBlockPos_ <= curBlockPos_) return 0;
  return raw_.dataSize();
}

// Skips the data of each other block. The search stops on a read failure, or at an end block
// unless that is the type sought. On success the file stands just after the found header.
size_t Archive::searchBlock(uint8_t type) {
  for (;;) {
    size_t size = readHeader();
    if (size == 0) return 0;
    if (currentType_ == type) return size;
    if (currentType_ == kEndBlock) return 0;
    seekToNext();
  }
}

size_t Archive::searchServiceBlock(const std::string& wanted) {
  for (;;) {
    size_t size = readHeader();
    if (size == 0 || currentType_ == kEndBlock) return 0;
    if (currentType_ == kServiceBlock && service_.name == wanted) return size;
    seekToNext();
  }
}

void Archive::convertAttributes(EntryHeader& h) const {
  if (h.hostOs > 2) h.attributes = h.isDirectory() ? 0x10 : 0x20;
}

// Decoding stops once 1024 units exist, or at an invalid lead byte, a truncated sequence, a bad
// continuation byte or a value above 0x10FFFF. Example: U+1F600 leaves 0xF600 after subtracting
// 0x10000 and splits into 0xD83D and 0xDE00.
std::u16string utf8ToWide(const uint8_t* s, size_t n) {
  std::u16string out;
  size_t i = 0;
  while (i < n && out.size() < 1024) {
    uint32_t c = s[i];
    size_t len;
    if (c < 0x80) {
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      c &= 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07;
      len = 4;
    } else {
      break;
    }
    if (i + len > n) break;
    bool bad = false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        bad = true;
        break;
      }
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (bad || c > 0x10FFFF) break;
    i += len;
    if (c > 0xFFFF) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

// The first byte is a high byte. Each flag byte then gives four 2-bit operations, top first: 0
// takes a byte, 1 joins a byte with the high byte, and 2 takes a little-endian 16-bit value.
// Operation 3 copies a run from the 8-bit name at the same index, len + 2 long; if len's top bit
// is set, the run is (len & 0x7F) + 2 long, with a correction byte added and the high byte joined.
std::u16string decodeEncodedName(const uint8_t* name8, size_t name8Size, const uint8_t* enc, size_t encSize) {
  std::u16string out;
  const size_t kMax = 1024;
  if (encSize == 0) return out;
  size_t p = 0;
  uint8_t high = enc[p++];
  unsigned flagBits = 0;
  uint8_t flags = 0;
  while (p < encSize && out.size() < kMax) {
    if (flagBits == 0) {
      flags = enc[p++];
      flagBits = 8;
      if (p >= encSize) break;
    }
    unsigned op = flags >> 6;
    flags = uint8_t(flags << 2);
    flagBits -= 2;
    switch (op) {
      case 0:
        out.push_back(char16_t(enc[p++]));
        break;
      case 1:
        out.push_back(char16_t(enc[p++] | high << 8));
        break;
      case 2:
        if (p + 2 > encSize) return out;
        out.push_back(char16_t(enc[p] | enc[p + 1] << 8));
        p += 2;
        break;
      case 3: {
        uint8_t len = enc[p++];
        if (len & 0x80) {
          if (p >= encSize) return out;
          uint8_t corr = enc[p++];
          for (int n = (len & 0x7F) + 2; n > 0 && out.size() < kMax && out.size() < name8Size; --n)
            out.push_back(char16_t(((name8[out.size()] + corr) & 0xFF) | high << 8));
        } else {
          for (int n = len + 2; n > 0 && out.size() < kMax && out.size() < name8Size; --n)
            out.push_back(char16_t(name8[out.size()]));
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace arc
