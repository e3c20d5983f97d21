// Decoder of one entry's packed data: the window, the bit reader, the
// Huffman tables and the LZ coding of unpack versions 29 and 36. Packed bytes
// come from, and unpacked bytes go to, the entry's EntryDataIO; the window
// and the coding state persist across entries so solid archives decode in
// sequence. Bad data is never reported here: the entry's CRC check decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "archive/Coding15.h"
#include "archive/FilterMachine.h"
#include "archive/HuffmanTable.h"
#include "archive/PpmdModel.h"

namespace arc {

class EntryDataIO;

class EntryDecoder {
public:
  static constexpr uint32_t kWindowSize = 0x400000;
  static constexpr uint32_t kWindowMask = kWindowSize - 1;
  static constexpr int kInputSize = 0x8000;

  explicit EntryDecoder(EntryDataIO& io);
  ~EntryDecoder();
  EntryDecoder(const EntryDecoder&) = delete;
  EntryDecoder& operator=(const EntryDecoder&) = delete;

  // True for the unpack versions this build can decode.
  static bool canDecode(int version);
  void setExpectedSize(int64_t size) { expectedSize_ = size; }
  // Decodes one entry; versions without a decoder produce no data.
  void run(int version, bool solid);

  // Canonical code tables (shared with the packer's tests).
  static void buildTable(const uint8_t* lengths, int count, HuffmanTable& t);

private:
  void resetState(bool solid);
  bool refillInput();
  uint32_t peek16() const {
    const uint8_t* p = in_.data() + inAddr_;
    return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) >> (8 - inBit_)) & 0xFFFF;
  }
  void skipBits(int n) {
    n += inBit_;
    inAddr_ += n >> 3;
    inBit_ = n & 7;
  }
  int decodeSymbol(const HuffmanTable& t);
  bool readBlockHeader29();
  void decode29(bool solid);
  void resetState20(bool solid);
  bool readTables20();
  void decode20(bool solid);
  uint8_t predictAudio(int symbol);
  void plainCopy(uint32_t length, uint32_t distance);
  void decode15(bool solid);
  uint32_t decodeFixed(uint32_t v, const c15::FixedStepTable& t);
  void readFlags15();
  bool nextFlag15();
  void literal15();
  void shortMatch15();
  void longMatch15();
  void copy15(uint32_t length, uint32_t distance, bool store);
  void plainFlush();
  void insertOldDist(uint32_t d);
  void flushWindow();
  bool readFilterLz();
  bool addFilter(uint32_t flags, const std::vector<uint8_t>& body);
  void runFilter(struct PendingFilter& f);
  void clearFilters();
  void writeWindowRange(uint32_t from, uint32_t to);
  void writeOutput(const uint8_t* data, size_t count);
  // PPMd blocks (EntryDecoderPpm.cpp).
  class PpmInput;
  uint8_t ppmByte();
  bool startPpmBlock();
  bool stepPpm();
  bool readFilterPpm();

  EntryDataIO& io_;
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // Zeroed on allocation (calloc: fresh pages cost no clearing).
  std::unique_ptr<uint8_t, FreeDeleter> window_;
  uint32_t writePos_ = 0;
  uint32_t flushedPos_ = 0;
  int64_t expectedSize_ = 0;
  int64_t written_ = 0;

  std::vector<uint8_t> in_;
  int inAddr_ = 0;
  int inBit_ = 0;
  int readTop_ = 0;
  int readBorder_ = 0;

  uint32_t oldDist_[4] = {};
  uint32_t lastDist_ = 0;
  uint32_t lastLength_ = 0;
  bool tablesRead_ = false;
  uint8_t oldTable_[404] = {};
  HuffmanTable mainTable_, distTable_, lowDistTable_, repTable_, preTable_;
  int lowDistRepCount_ = 0;
  int prevLowDist_ = 0;
  bool ppmBlock_ = false;
  int ppmEscape_ = 2;
  std::unique_ptr<PpmdModel> ppm_;

  // Filters: known filters by number, their remembered block lengths, and
  // the runs queued by records (empty slots are reused).
  struct KnownFilter {
    FilterProgram prog;  // prepared code, static data and saved global data
    uint32_t execCount = 0;
  };
  std::unique_ptr<FilterMachine> vm_;
  std::vector<KnownFilter> filters_;
  std::vector<uint32_t> oldLengths_;
  uint32_t lastFilter_ = 0;
  std::vector<std::unique_ptr<struct PendingFilter>> pending_;

  // Version 2.0 state.
  struct AudioChannel {
    int k1 = 0, k2 = 0, k3 = 0, k4 = 0, k5 = 0;
    int d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    int lastDelta = 0;
    uint32_t dif[11] = {};
    uint32_t byteCount = 0;
    uint32_t lastByte = 0;
  };
  uint8_t oldTable20_[1028] = {};
  HuffmanTable audioTables_[4];
  bool audioBlock_ = false;
  int channels_ = 1;
  int curChannel_ = 0;
  int channelDelta_ = 0;
  uint32_t ringPos_ = 0;
  AudioChannel audio_[4];

  // Version 1.5 state.
  uint32_t flagBuf_ = 0;
  int flagsCnt_ = 0;
  uint32_t avrPlc_ = 0, avrPlcB_ = 0, avrLn1_ = 0, avrLn2_ = 0, avrLn3_ = 0;
  uint32_t switch15_ = 0, runCount_ = 0, literalWeight_ = 0, matchWeight_ = 0, threshold_ = 0;
  bool runMode_ = false;
  int repeatCount_ = 0;
  int64_t remaining15_ = 0;
  c15::OrderLists lists_ = {};
};

struct PendingFilter {
  uint32_t blockStart = 0;
  uint32_t blockLength = 0;
  uint32_t execCount = 0;
  bool nextWindow = false;
  uint32_t filterNum = 0;
  FilterProgram prog;
};

}  // namespace arc
