// Writes archives of our format: marker, main block, one file block per
// entry (stored or LZ coded), end block. Header CRCs and sizes are fixed here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/arcpack/LzEncoder.h"
#include "tools/arcpack/PpmdEncoder.h"

namespace arcpack {

class ArchiveWriter {
public:
  // Ppmd codes the entry as one PPMd block that starts a fresh model (not
  // for solid archives, whose entries would have to share one stream).
  enum class Method { Stored, Lz, Ppmd };
  explicit ArchiveWriter(bool solid = false, const EncoderOptions& options = EncoderOptions());
  // name uses "\" or "/" between folders (stored with "\").
  void addFile(const std::string& name, const std::vector<uint8_t>& data, Method method = Method::Lz,
               bool keepTablesForNext = false);
  // An LZ entry whose decoded bytes pass through the given filter record:
  // filterInput is what the decoder produces before the filter, original what
  // the filter gives (its CRC is stored).
  void addFiltered(const std::string& name, const std::vector<uint8_t>& filterInput,
                   const std::vector<uint8_t>& original, const std::vector<uint8_t>& record);
  void addDirectory(const std::string& name);
  const std::vector<uint8_t>& finish();
  bool writeTo(const std::string& path);
  const EncoderStats& stats() const { return encoder_.stats(); }
  void setPpmdOptions(const PpmdBlockOptions& options) { ppmdOptions_ = options; }
  // Adds an entry whose packed bytes are given as they are (for hand-made
  // streams, and PPMd streams of PpmdEncoder); in a solid archive every entry
  // after the first is marked solid.
  void addPacked(const std::string& name, const std::vector<uint8_t>& packed, uint64_t unpSize, uint32_t crc,
                 uint8_t method = 0x33, uint8_t unpVer = 29);

private:
  void entryHeader(const std::string& name, uint16_t flags, uint64_t packSize, uint64_t unpSize, uint32_t crc,
                   uint8_t method, uint32_t attributes);
  bool solid_;
  uint8_t unpVer_ = 29;
  bool first_ = true;
  bool finished_ = false;
  LzEncoder encoder_;
  std::unique_ptr<PpmdEncoder> ppmd_;
  PpmdBlockOptions ppmdOptions_;
  std::vector<uint8_t> out_;
};

// Splits a Type 1 font given in raw binary form (clear text, binary eexec
// part, zeros trailer) into the three segments of a PFB file; false when the
// eexec part or the trailer cannot be found. PFB input is kept as it is.
bool type1ToPfb(std::vector<uint8_t>& font);

}  // namespace arcpack
