// Our own encoder of the archive format's LZ coding (unpack version 29):
// a hash-chain matcher, canonical Huffman codes of at most 15 bits and run-
// length coded code lengths. It writes the packed data of one entry; the
// state carries over to the next entry for solid archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arcpack {

struct EncoderOptions {
  int chainDepth = 32;
  size_t tokensPerBlock = 0x8000;  // a new block header after this many tokens
  bool deltaTables = true;         // later block headers code lengths against the previous ones
  bool useCacheMatches = true;     // symbols 258-262
  bool useShortMatches = true;     // symbols 263-270
  bool useLowDistRepeat = true;    // low-distance symbol 16
};

// What the encoder emitted, so tests can see every symbol kind was used.
struct EncoderStats {
  uint64_t literals = 0, repeatLast = 0, cacheMatches = 0, shortMatches = 0, longMatches = 0;
  uint64_t lowRepeats = 0, blockHeaders = 0, deltaHeaders = 0;
};

class LzEncoder {
public:
  explicit LzEncoder(const EncoderOptions& options = EncoderOptions());
  // Encodes data as the next entry. With solid, the entry continues the
  // previous one's window, distances and (when keepTables was asked for at
  // the previous entry's end) its code tables. keepTablesForNext ends the
  // entry so the next solid entry starts without a block header.
  // filterRecord, when given, is a filter record (its first byte, length and
  // body, as the decoder reads them after main symbol 257) placed before the
  // entry's first byte; data must then already be in the filter's input form.
  std::vector<uint8_t> encodeEntry(const uint8_t* data, size_t size, bool solid, bool keepTablesForNext = false,
                                   const std::vector<uint8_t>* filterRecord = nullptr);

  // Encodes data as LZ blocks of the running entry whose last block ends
  // with "another block follows" (symbol 256, bit 1) at a byte boundary, so
  // the caller can append a block of another kind (a PPMd block).
  std::vector<uint8_t> encodeSegment(const uint8_t* data, size_t size, bool solid);
  // Bytes that blocks of another kind produced in this stream: later
  // matches may reach into them.
  void appendHistory(const uint8_t* data, size_t size) { history_.insert(history_.end(), data, data + size); }

  const EncoderStats& stats() const { return stats_; }

private:
  struct Token {
    uint32_t length;  // 0: literal
    uint32_t distance;
    uint8_t literal;
  };
  void findTokens(size_t begin, size_t end, std::vector<Token>& out);
  void longestMatch(size_t p, size_t end, uint32_t& bestLen, uint32_t& bestDist) const;
  void resetHistory();

  EncoderOptions opt_;
  std::vector<uint8_t> history_;   // everything encoded in the solid stream
  std::vector<int32_t> head_;      // 3-byte hash -> last position
  std::vector<int32_t> prev_;      // chain links, by position
  std::vector<int32_t> head2_;     // 2-byte value -> last position
  uint32_t oldDist_[4] = {};
  uint32_t lastDist_ = 0, lastLength_ = 0;
  int prevLowDist_ = 0;
  bool tablesKept_ = false;
  bool endWithNewBlock_ = false;
  std::vector<uint8_t> lengths_;   // the 404 code lengths in force
  EncoderStats stats_;
};

// Length-limited canonical code lengths (at most maxBits) for frequencies;
// symbols of frequency 0 get length 0.
std::vector<uint8_t> huffmanLengths(const std::vector<uint32_t>& freq, int maxBits);

// The canonical codes of code lengths: shorter codes first, equal lengths in
// symbol order.
struct CanonicalCode {
  std::vector<uint32_t> code;
  std::vector<uint8_t> len;
};
CanonicalCode canonicalCode(const uint8_t* lengths, int count);

}  // namespace arcpack
