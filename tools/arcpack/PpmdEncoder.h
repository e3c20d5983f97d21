// Our own encoder of the PPMd blocks of version-29 streams: the archive
// reader's PpmdModel driven by a carry-less range encoder, with the escape
// sequences for matches, runs, filter records and block ends. The model and
// the text it has seen carry over from block to block and entry to entry,
// as in the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/PpmdModel.h"

namespace arcpack {

class PpmdRangeEncoder {
public:
  explicit PpmdRangeEncoder(std::vector<uint8_t>& out) : out_(&out) {}
  void setOutput(std::vector<uint8_t>& out) { out_ = &out; }
  void start() {
    low_ = 0;
    range_ = 0xFFFFFFFF;
  }
  uint32_t range() const { return range_; }
  void encode(uint32_t lowCount, uint32_t highCount, uint32_t scale);
  void encodeShift(uint32_t lowCount, uint32_t highCount, int bits);
  void normalize();
  void flush();

private:
  std::vector<uint8_t>* out_;
  uint32_t low_ = 0, range_ = 0xFFFFFFFF;
};

struct PpmdBlockOptions {
  bool restart = true;
  int order = 6;          // 2-16, 19, 22, ... 64
  int megabytes = 1;      // 1-256
  int newEscape = -1;     // a new escape character, or -1 to keep it
};

class PpmdEncoder {
public:
  enum class BlockEnd { NextBlock, EntryEnd };

  PpmdEncoder();
  // Starts a PPMd block at the end of out (its first byte is the flags
  // byte, at a byte boundary). Throws std::invalid_argument for an order or
  // size the block header cannot carry.
  void startBlock(std::vector<uint8_t>& out, const PpmdBlockOptions& options);
  // Codes bytes: literals, and with useMatches runs (escape + 5) and
  // matches (escape + 4) against everything this stream has produced.
  void encode(const uint8_t* data, size_t size, bool useMatches = true);
  // A filter record in PPMd form (escape + 3): its first byte, then the
  // body length code and body as the decoder reads them.
  void encodeFilterRecord(const std::vector<uint8_t>& record);
  // Escape + 0 (a block header follows) or escape + 2 (the entry's data
  // ends), then the range coder's final bytes.
  void endBlock(BlockEnd end);
  // Bytes that blocks of other kinds produced, so later matches can use them.
  void appendHistory(const uint8_t* data, size_t size);
  // A solid stream's next entry: the history is kept, the model too.
  // A non-solid start forgets the history and sets the escape back to 2.
  void startEntry(bool solid);

  int escape() const { return escape_; }
  uint64_t modelRestarts() const { return model_->restartCount(); }
  uint64_t matchesUsed() const { return matches_; }
  uint64_t runsUsed() const { return runs_; }

  // One symbol through the model (also the escape sequences' parts).
  void encodeSymbol(uint32_t sym);

private:
  void literal(uint8_t b);

  std::unique_ptr<arc::PpmdModel> model_;
  std::vector<uint8_t> scratch_;
  PpmdRangeEncoder rc_;
  int escape_ = 2;
  std::vector<uint8_t> history_;
  std::vector<int32_t> head_;  // 4-byte hash -> last position
  size_t hashed_ = 0;          // history positions entered in head_
  uint64_t matches_ = 0, runs_ = 0;
};

}  // namespace arcpack
