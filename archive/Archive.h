// An open archive: the archive test, the block header reader, the block
// search and the reading of a service block's data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveFile.h"
#include "archive/EntryCipher.h"
#include "archive/HeaderBuffer.h"

namespace arc {

struct ExtractOptions;

enum BlockType : uint8_t {
  kMarkBlock = 0x72,
  kMainBlock = 0x73,
  kFileBlock = 0x74,
  kOldCommentBlock = 0x75,
  kOldAuthBlock = 0x76,
  kOldServiceBlock = 0x77,
  kRecoveryBlock = 0x78,
  kSignBlock = 0x79,
  kServiceBlock = 0x7A,
  kEndBlock = 0x7B,
};

enum MainFlags : uint16_t {
  kMainVolume = 0x0001,
  kMainComment = 0x0002,
  kMainLock = 0x0004,
  kMainSolid = 0x0008,
  kMainNewNumbering = 0x0010,
  kMainRecovery = 0x0040,
  kMainPassword = 0x0080,
  kMainFirstVolume = 0x0100,
  kMainEncryptVer = 0x0200,
};

enum EntryFlags : uint16_t {
  kEntrySplitBefore = 0x0001,
  kEntrySplitAfter = 0x0002,
  kEntryPassword = 0x0004,
  kEntryComment = 0x0008,
  kEntrySolid = 0x0010,
  kEntryDictMask = 0x00E0,
  kEntryDirectory = 0x00E0,
  kEntryLarge = 0x0100,
  kEntryUnicode = 0x0200,
  kEntrySalt = 0x0400,
  kEntryVersion = 0x0800,
  kEntryExtTime = 0x1000,
  kLongBlock = 0x8000,
};

enum EndFlags : uint16_t {
  kEndNextVolume = 0x0001,
  kEndDataCrc = 0x0002,
  kEndReserved = 0x0004,
  kEndVolNumber = 0x0008,
};

struct MainHeader {
  uint16_t headCrc = 0;
  uint16_t flags = 0;
  uint16_t headSize = 0;
  uint16_t highPosAv = 0;
  uint32_t posAv = 0;
  uint8_t encryptVer = 0;
};

// File and service blocks share this layout.
struct EntryHeader {
  uint8_t type = 0;
  uint16_t headCrc = 0;
  uint16_t flags = 0;
  uint16_t headSize = 0;
  uint64_t packSize = 0;
  uint64_t unpSize = 0;
  uint8_t hostOs = 0;
  uint32_t fileCrc = 0;
  uint32_t fileTime = 0;
  uint32_t mtimeRemainder = 0;  // 100 ns units from the extended times
  uint8_t unpVer = 0;
  uint8_t method = 0;
  uint32_t attributes = 0;
  std::string name;     // 8-bit (OEM), "\" separators
  std::u16string wideName;
  bool hasSalt = false;
  uint8_t salt[8] = {};
  std::vector<uint8_t> serviceData;
  bool crcOk = true;

  bool isDirectory() const { return (flags & kEntryDictMask) == kEntryDirectory; }
  bool isLabel() const { return hostOs <= 2 && (attributes & 0x08); }
};

struct EndHeader {
  uint16_t flags = 0;
  uint32_t dataCrc = 0;
  uint16_t volNumber = 0;
};

class Archive : public File {
public:
  Archive(ExtractOptions& options, FileRegistry* registry);

  bool isArchive(bool acceptBrokenMain);
  // Reads one block header at the current position; returns the header bytes
  // read, 0 when no further block could be read.
  size_t readHeader();
  size_t searchBlock(uint8_t type);
  size_t searchServiceBlock(const std::string& name);
  void seekToNext() { seek(nextBlockPos_); }
  // Reads the current service block's data (stored or packed); false when it
  // cannot be read or fails its check.
  bool readServiceData(std::vector<uint8_t>& out);
  // The same into a file (no size limit).
  bool readServiceData(File& dest);
  void convertAttributes(EntryHeader& h) const;

  ExtractOptions& options() { return options_; }
  bool oldFormat() const { return oldFormat_; }
  const MainHeader& mainHeader() const { return main_; }
  EntryHeader& entry() { return entry_; }
  EntryHeader& serviceHead() { return service_; }
  const EndHeader& endHeader() const { return end_; }
  uint8_t currentType() const { return currentType_; }
  int64_t currentBlockPos() const { return curBlockPos_; }
  int64_t nextBlockPos() const { return nextBlockPos_; }
  int64_t prefixSize() const { return prefixSize_; }
  uint16_t lastHeaderCrc() const { return lastHeaderCrc_; }

  bool volume = false, solid = false, commentPresent = false, locked = false, signedArchive = false,
       recoveryPresent = false, encryptedHeaders = false, notFirstVolume = false;
  bool brokenHeader = false;
  std::string firstVolumeName;

private:
  bool readServiceData(std::vector<uint8_t>* memory, File* dest);
  size_t readHeaderCurrent();
  size_t readHeaderOld();
  void readEntryFields(EntryHeader& h, uint8_t type, uint16_t flags, uint16_t headSize);
  void decodeName(EntryHeader& h, const std::vector<uint8_t>& field);
  void readExtTimes(EntryHeader& h);

  ExtractOptions& options_;
  HeaderBuffer raw_;
  EntryCipher headerKey_;
  bool oldFormat_ = false;
  int64_t prefixSize_ = 0;
  MainHeader main_;
  EntryHeader entry_;
  EntryHeader service_;
  EndHeader end_;
  uint16_t lastHeaderCrc_ = 0;
  uint8_t currentType_ = 0;
  int64_t curBlockPos_ = 0;
  int64_t nextBlockPos_ = 0;
};

// Decodes the archive's encoded UTF-16 name (8-bit name, zero, encoded data).
std::u16string decodeEncodedName(const uint8_t* name8, size_t name8Size, const uint8_t* enc, size_t encSize);
// UTF-8 to UTF-16; stops at a malformed sequence.
std::u16string utf8ToWide(const uint8_t* s, size_t n);

}  // namespace arc
