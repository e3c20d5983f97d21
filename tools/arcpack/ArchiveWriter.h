// Writes archives of our format: marker, main block (with an old-style
// comment when one is set), one file block per entry (stored or coded,
// encrypted when a password is set), end block; or archives of the older
// 1.x layout. Header CRCs and sizes are fixed here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/arcpack/Encoder15.h"
#include "tools/arcpack/Encoder20.h"
#include "tools/arcpack/LzEncoder.h"
#include "tools/arcpack/PpmdEncoder.h"

namespace arcpack {

struct WriterOptions {
  bool solid = false;
  // The older 1.x layout ("zpa^"): a 7-byte main header, 21-byte entry
  // headers, entries of unpack version 13 (the 1.5 coding, the 1.3 cipher)
  // with the 16-bit data checksum.
  bool oldLayout = false;
  // Unpack version of the entries in the current layout: 13 to 15 code with
  // the 1.5 coding, 20 and 26 with the 2.0 coding, 29 and 36 with LZ or PPMd.
  uint8_t unpVer = 29;
  uint16_t mainFlags = 0;  // further main block flags (volumes)
};

// An old-style archive comment, stored or coded. In the current layout it
// sits in the main block with its CRC; in the old layout a coded comment
// uses the 1.5 coding and the comment cipher. The header's version and
// method can differ from the coding used, and the CRC can be spoilt, to make
// comments the reader must refuse.
struct ArchiveComment {
  std::string text;
  bool packed = false;
  uint8_t codeVersion = 29;  // coding: 15, 20 or 29
  uint8_t unpVer = 0;        // written; 0: codeVersion
  uint8_t method = 0x33;     // written for a coded comment
  bool badCrc = false;
  // When not empty: the coded comment's bytes as they are (not coded nor
  // enciphered here).
  std::vector<uint8_t> packedData;
};

class ArchiveWriter {
public:
  // Ppmd codes the entry as one PPMd block that starts a fresh model (not
  // for solid archives, whose entries would have to share one stream).
  // Lz codes with the coding of the archive's unpack version.
  enum class Method { Stored, Lz, Ppmd };
  explicit ArchiveWriter(bool solid = false, const EncoderOptions& options = EncoderOptions());
  explicit ArchiveWriter(const WriterOptions& w, const EncoderOptions& options = EncoderOptions());
  // Entries added after this are encrypted with the password (empty: not
  // encrypted), by the cipher of their unpack version: 1.3, 1.5 or 2.0.
  // Entries of version 29 and above are not encrypted here.
  void setPassword(const std::string& password) { password_ = password; }
  // File attributes of the entries added after this (0x20 at first).
  void setFileAttributes(uint32_t attributes) { attributes_ = attributes; }
  void setComment(const ArchiveComment& comment);
  // name uses "\" or "/" between folders (stored with "\").
  void addFile(const std::string& name, const std::vector<uint8_t>& data, Method method = Method::Lz,
               bool keepTablesForNext = false);
  // An LZ entry whose decoded bytes pass through the given filter record:
  // filterInput is what the decoder produces before the filter, original what
  // the filter gives (its CRC is stored).
  void addFiltered(const std::string& name, const std::vector<uint8_t>& filterInput,
                   const std::vector<uint8_t>& original, const std::vector<uint8_t>& record);
  void addDirectory(const std::string& name);
  // A service block after the last entry: its data stored, as the block's
  // service data (the "STM" stream name, say) and packed data.
  void addService(const std::string& name, const std::vector<uint8_t>& serviceData, const std::vector<uint8_t>& data);
  const std::vector<uint8_t>& finish();
  bool writeTo(const std::string& path);
  const EncoderStats& stats() const { return encoder_.stats(); }
  const Encoder15Stats& stats15() const { return enc15_.stats(); }
  const Encoder20Stats& stats20() const { return enc20_.stats(); }
  void setPpmdOptions(const PpmdBlockOptions& options) { ppmdOptions_ = options; }
  // Adds an entry whose packed bytes are given as they are (for hand-made
  // streams, and PPMd streams of PpmdEncoder), marked encrypted when asked;
  // in a solid archive every entry after the first is marked solid. In the
  // old layout crc is the 16-bit checksum and the version is 13.
  void addPacked(const std::string& name, const std::vector<uint8_t>& packed, uint64_t unpSize, uint32_t crc,
                 uint8_t method = 0x33, uint8_t unpVer = 29, bool encrypted = false);

private:
  void entryHeader(uint8_t type, const std::string& name, uint16_t flags, uint64_t packSize, uint64_t unpSize,
                   uint32_t crc, uint8_t method, uint32_t attributes, const std::vector<uint8_t>& serviceData = {});
  void oldEntryHeader(const std::string& name, uint8_t flags, size_t packSize, size_t unpSize, uint16_t checksum,
                      uint8_t method);
  std::vector<uint8_t> code(uint8_t version, const std::vector<uint8_t>& data, bool solid);
  std::vector<uint8_t> commentBytes();

  WriterOptions opt_;
  uint8_t unpVer_ = 29;
  bool first_ = true;
  bool coded_ = false;  // an entry went through the coder of the old codings
  bool finished_ = false;
  std::string password_;
  uint32_t attributes_ = 0x20;
  bool hasComment_ = false;
  ArchiveComment comment_;
  LzEncoder encoder_;
  Encoder15 enc15_;
  Encoder20 enc20_;
  std::unique_ptr<PpmdEncoder> ppmd_;
  PpmdBlockOptions ppmdOptions_;
  std::vector<uint8_t> body_;
  std::vector<uint8_t> out_;
};

// Splits a Type 1 font given in raw binary form (clear text, binary eexec
// part, zeros trailer) into the three segments of a PFB file; false when the
// eexec part or the trailer cannot be found. PFB input is kept as it is.
bool type1ToPfb(std::vector<uint8_t>& font);

}  // namespace arcpack
