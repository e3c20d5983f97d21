/*
 * Inflates zlib-wrapped deflate data. rewind checks the two-byte header and only then allows
 * decoding. decodeMore starts blocks and runs copyStored or decodeCompressed until output is
 * waiting. Decoded bytes land in the circular window_, which is both the output buffer (read from
 * readIndex_ for waiting_ bytes) and the history that matches copy from. Input bits gather
 * least-significant first in a 64-bit buffer fed from input_, and Huffman codes decode through
 * packed 32-bit entries: one level for short codes, a linked second level for long ones.
 */
#include "engine/core/stream/FlateStream.h"

#include <array>
#include <cstring>
#include <typeinfo>

#include "engine/core/stream/PredictorState.h"
#include "engine/core/stream/SimpleDecoders.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"

namespace {

// Packed table entry: bits 0-3 code length (0 = no code), 4-7 extra bits,
// 8-9 kind, 16-31 value (literal byte, length or distance base, or symbol).
enum EntryKind : uint32_t { kLiteral = 0, kLength = 1, kEndOfBlock = 2, kPlain = 3 };
enum TableKind { kLitLenTable, kDistTable, kCodeLenTable };

// Literal 'A' (65) with an 8-bit code packs as 8 | 0 << 4 | 0 << 8 | 65 << 16 = 0x410008.
constexpr uint32_t entry(int length, int extra, uint32_t kind, uint32_t value) {
  return uint32_t(length) | uint32_t(extra) << 4 | kind << 8 | value << 16;
}

// A root entry with this bit leads to a second-level table: bits 4-7 its
// index width, 16-31 its offset. Its own length field is 0.
constexpr uint32_t kLink = 1u << 10;
// Dynamic tables look up this many bits first; longer codes go through a
// second level, so a block's table costs about 2^10 entries, not 2^15.
constexpr int kRootBits = 10;

// Indexed by length symbol minus 257. Symbol 266 has base 13 and one extra bit, so lengths 13 or
// 14; symbol 285 is exactly 258.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance symbol. Symbol 4 has base 5 and one extra bit, covering 5 and 6; symbol 29
// reaches 24577 + 8191 = 32768.
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block header gives the lengths of the code-length alphabet.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The entry a symbol of a table kind stands for; 0 when the symbol has no
// meaning there (distance symbols 30 and 31).
constexpr uint32_t symbolEntry(int kind, int symbol, int length) {
  if (kind == kLitLenTable) {
    if (symbol < 256) return entry(length, 0, kLiteral, uint32_t(symbol));
    if (symbol == 256) return entry(length, 0, kEndOfBlock, 0);
    if (symbol <= 285) return entry(length, kLengthExtra[symbol - 257], kLength, kLengthBase[symbol - 257]);
    // Symbols 286 and 287 still get an entry, as length 258, so the fixed table has all 288 codes.
    return entry(length, 0, kLength, 258);  // 286, 287
  }
  if (kind == kDistTable) {
    if (symbol < 30) return entry(length, kDistExtra[symbol], kPlain, kDistBase[symbol]);
    return 0;
  }
  return entry(length, 0, kPlain, uint32_t(symbol));
}

// Deflate sends Huffman codes most-significant bit first while bits leave the buffer from the
// bottom, so tables are indexed by the reversed code. The code 110 of length 3 becomes 011, index
// 3.
constexpr uint32_t reverseBits(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; ++i, code >>= 1) r = (r << 1) | (code & 1);
  return r;
}

// The first canonical code of each length, the longest length and whether
// the code is complete (every bit pattern a code); false for an
// over-subscribed set.
constexpr bool firstCodes(const uint8_t* lengths, int count, uint32_t* nextCode, int* maxLengthOut,
                          bool* completeOut) {
  // Lengths must be 0..15. Length 0 marks an unused symbol, so its count is dropped before codes
  // are assigned.
  int lengthCount[16] = {};
  int maxLength = 0;
  for (int i = 0; i < count; ++i) {
    ++lengthCount[lengths[i]];
    if (lengths[i] > maxLength) maxLength = lengths[i];
  }
  lengthCount[0] = 0;
  // left counts the patterns still free at each length. Three codes of length 1 leave 2 - 3 = -1,
  // an over-subscribed set.
  int left = 1;
  for (int len = 1; len <= 15; ++len) {
    left <<= 1;
    left -= lengthCount[len];
    if (left < 0) return false;
  }
  uint32_t code = 0;
  nextCode[0] = 0;
  for (int len = 1; len <= 15; ++len) {
    // Each length's first code follows the previous length's codes, shifted left. Lengths
    // {2,1,3,3} count 1, 1 and 2 codes of lengths 1..3, giving first codes 0, 2 and 6, so the
    // symbols get 10, 0, 110 and 111.
    code = (code + uint32_t(lengthCount[len - 1])) << 1;
    nextCode[len] = code;
  }
  *maxLengthOut = maxLength;
  *completeOut = left == 0;
  return true;
}

// Canonical code assignment; false for an over-subscribed set. Fills
// 2^maxLength entries of out (0 where no code lands).
constexpr bool fillTable(const uint8_t* lengths, int count, int kind, uint32_t* out, int* maxLengthOut) {
  uint32_t nextCode[16] = {};
  int maxLength = 0;
  bool complete = false;
  if (!firstCodes(lengths, count, nextCode, &maxLength, &complete)) return false;
  const uint32_t size = 1u << maxLength;
  for (uint32_t i = 0; i < size; ++i) out[i] = 0;
  for (int sym = 0; sym < count; ++sym) {
    int len = lengths[sym];
    if (len == 0) continue;
    uint32_t e = symbolEntry(kind, sym, len);
    // A code of length len fills every index whose low len bits match it, so a 7-bit code fills
    // four slots of the 9-bit fixed table. An incomplete set leaves zero entries, which decoding
    // treats as an error.
    for (uint32_t i = reverseBits(nextCode[len]++, len); i < size; i += 1u << len) out[i] = e;
  }
  *maxLengthOut = maxLength;
  return true;
}

// Two-level canonical tables: codes up to rootBits long fill the root
// directly; longer ones fill a second-level table per root prefix, each
// entry holding the code's whole length. False for an over-subscribed set.
bool fillTwoLevelTable(const uint8_t* lengths, int count, int kind, uint32_t* out, int* rootBitsOut,
                       int* maxLengthOut) {
  uint32_t nextCode[16] = {};
  int maxLength = 0;
  bool complete = false;
  if (!firstCodes(lengths, count, nextCode, &maxLength, &complete)) return false;
  // The root indexes min(maxLength, 10) bits, so a set of short codes needs no second level. In a
  // complete set each root slot is covered by a short code or by a link, so only an incomplete set
  // needs the root cleared first.
  const int rootBits = maxLength < kRootBits ? maxLength : kRootBits;
  const uint32_t rootSize = 1u << rootBits;
  const uint32_t rootMask = rootSize - 1;
  // Every entry of a complete code is written below; only gaps need zeros.
  if (!complete) std::memset(out, 0, rootSize * sizeof(uint32_t));

  // Codes are reversed once here and reused in the second pass.
  uint32_t codes[288 + 30];
  uint8_t subBits[1u << kRootBits] = {};
  for (int sym = 0; sym < count; ++sym) {
    int len = lengths[sym];
    if (len == 0) continue;
    codes[sym] = reverseBits(nextCode[len]++, len);
    // subBits keeps, per root prefix, how many bits beyond the root its longest code needs. That
    // sets the size of its second-level table.
    if (len > rootBits) {
      uint32_t prefix = codes[sym] & rootMask;
      if (len - rootBits > subBits[prefix]) subBits[prefix] = uint8_t(len - rootBits);
    }
  }
  // Second-level tables are laid out after the root in prefix order. Over-subscribed sets were
  // rejected, so the codes are prefix-free and no short code lands on a linked slot.
  uint32_t offset = rootSize;
  if (maxLength > rootBits) {
    for (uint32_t p = 0; p < rootSize; ++p) {
      if (!subBits[p]) continue;
      out[p] = kLink | uint32_t(subBits[p]) << 4 | offset << 16;
      std::memset(out + offset, 0, (size_t(1) << subBits[p]) * sizeof(uint32_t));
      offset += 1u << subBits[p];
    }
  }
  for (int sym = 0; sym < count; ++sym) {
    int len = lengths[sym];
    if (len == 0) continue;
    uint32_t e = symbolEntry(kind, sym, len);
    uint32_t rev = codes[sym];
    if (len <= rootBits) {
      for (uint32_t i = rev; i < rootSize; i += 1u << len) out[i] = e;
    } else {
      // With a 10-bit root, a 12-bit code whose prefix table has width 3 fills sub indexes r and r
      // + 4, where r is its top two bits.
      uint32_t link = out[rev & rootMask];
      uint32_t* sub = out + (link >> 16);
      uint32_t size = 1u << ((link >> 4) & 15);
      for (uint32_t i = rev >> rootBits; i < size; i += 1u << (len - rootBits)) sub[i] = e;
    }
  }
  *rootBitsOut = rootBits;
  *maxLengthOut = maxLength;
  return true;
}

// The fixed literal/length code: lengths 8, 9, 7 and 8 over four symbol ranges, built at compile
// time into a single 9-bit level.
constexpr std::array<uint32_t, 512> makeFixedLitTable() {
  uint8_t lengths[288] = {};
  for (int i = 0; i < 144; ++i) lengths[i] = 8;
  for (int i = 144; i < 256; ++i) lengths[i] = 9;
  for (int i = 256; i < 280; ++i) lengths[i] = 7;
  for (int i = 280; i < 288; ++i) lengths[i] = 8;
  std::array<uint32_t, 512> t{};
  int maxLength = 0;
  fillTable(lengths, 288, kLitLenTable, t.data(), &maxLength);
  return t;
}

// Thirty 5-bit distance codes. The two patterns left over stay zero, so they decode as errors.
constexpr std::array<uint32_t, 32> makeFixedDistTable() {
  uint8_t lengths[30] = {};
  for (int i = 0; i < 30; ++i) lengths[i] = 5;
  std::array<uint32_t, 32> t{};
  int maxLength = 0;
  fillTable(lengths, 30, kDistTable, t.data(), &maxLength);
  return t;
}

constexpr std::array<uint32_t, 512> kFixedLit = makeFixedLitTable();
constexpr std::array<uint32_t, 32> kFixedDist = makeFixedDistTable();

// kWindowSize must be a power of two for this mask to wrap indexes.
const int kWindowMask = FlateStream::kWindowSize - 1;

// Root plus at most one second-level table (of at most 2^5 entries) per
// code longer than the root.
constexpr int kTableCapacity(int symbols) { return (1 << kRootBits) + symbols * (1 << (15 - kRootBits)); }
// The longest match a length symbol yields. decodeCompressed keeps this much room free.
const int kMaxMatch = 258;

}  // namespace

// A predictor other than 1 is built over this stream. If its parameters are rejected, readByte
// returns the inflated bytes unchanged.
FlateStream::FlateStream(Stream* source, int predictor, int columns, int colors, int bits)
    : FilterStream(source) {
  if (predictor != 1) {
    predictor_ = new PredictorState(this, predictor, columns, colors, bits);
    if (!predictor_->isOk()) {
      delete predictor_;
      predictor_ = nullptr;
    }
  }
  // Inline image data sits in the middle of a content stream, whose reader
  // goes on after the image: read it only byte by byte, as needed.
  BaseStream* root = source->rootStream();
  // bulkInput_ decides whether inputByte fills input_ with readBlock or reads one byte at a time.
  bulkInput_ = !(root && typeid(*root) == typeid(EmbedStream));
  std::memset(window_, 0, sizeof window_);
}

FlateStream::~FlateStream() {
  delete predictor_;
  checkedFree(litStorage_);
  checkedFree(distStorage_);
}

// Resets every decoding field and leaves end_ true. A header that is missing, damaged, not method
// 8 or asking for a preset dictionary therefore gives an empty stream.
void FlateStream::rewind() {
  readIndex_ = 0;
  waiting_ = 0;
  bitBuffer_ = 0;
  bitCount_ = 0;
  inputPos_ = inputEnd_ = 0;
  inputEnded_ = false;
  compressedBlock_ = false;
  storedRemaining_ = 0;
  endOfBlock_ = true;
  end_ = true;
  if (predictor_) predictor_->reset();
  // A distance reaching before the first byte reads the window: clear it so
  // that a second pass decodes exactly like the first.
  std::memset(window_, 0, sizeof window_);
  source_->rewind();

  int cmf = inputByte();
  int flg = inputByte();
  if (cmf < 0 || flg < 0) return;
  if ((cmf & 0x0f) != 8) return;
  // The header check: 0x78 0x9C gives 120 * 256 + 156 = 30876 = 31 * 996.
  if ((cmf * 256 + flg) % 31 != 0) return;
  if (flg & 0x20) return;  // preset dictionary
  end_ = false;
}

int FlateStream::readByte() {
  if (predictor_) return predictor_->readByte();
  return readRawByte();
}

int FlateStream::peekByte() {
  if (predictor_) return predictor_->peekByte();
  if (waiting_ == 0 && !decodeMore()) return -1;
  // Nothing is consumed: readIndex_ and waiting_ stay as they are.
  return window_[readIndex_];
}

// Each pass copies the smallest of what is waiting, what is still asked for and what lies before
// the window's end. Data wrapping round the window therefore comes in two pieces.
int FlateStream::readBlock(uint8_t* buf, int n) {
  if (predictor_) return Stream::readBlock(buf, n);
  int done = 0;
  while (done < n) {
    if (waiting_ == 0 && !decodeMore()) break;
    int take = waiting_;
    if (take > n - done) take = n - done;
    if (take > kWindowSize - readIndex_) take = kWindowSize - readIndex_;
    std::memcpy(buf + done, window_ + readIndex_, size_t(take));
    readIndex_ = (readIndex_ + take) & kWindowMask;
    waiting_ -= take;
    done += take;
  }
  return done;
}

GString* FlateStream::psFilterText(int level, const char* indent) {
  // Codes 2 and 3 are language level 2, which has no FlateDecode.
  if (level < 4 || predictor_) return nullptr;
  return chainFilterText(source_, level, indent, "<< >> /FlateDecode filter\n");
}

// inputEnded_ is sticky, so the source is not read again after its end. Byte-wise mode takes from
// the source only the bytes the decoder asks for.
int FlateStream::inputByte() {
  if (inputPos_ < inputEnd_) return input_[inputPos_++];
  if (inputEnded_) return -1;
  if (!bulkInput_) {
    int c = source_->readByte();
    if (c < 0) inputEnded_ = true;
    return c;
  }
  // A readBlock result of 0 or less ends the input.
  inputEnd_ = source_->readBlock(input_, int(sizeof input_));
  inputPos_ = 0;
  if (inputEnd_ <= 0) {
    inputEnd_ = 0;
    inputEnded_ = true;
    return -1;
  }
  return input_[inputPos_++];
}

// Bytes enter above the bits already held. n is at most 16 here, so the 64-bit buffer cannot
// overflow. On input end the bits gathered so far stay.
bool FlateStream::needBits(int n) {
  while (bitCount_ < n) {
    int c = inputByte();
    if (c < 0) return false;
    bitBuffer_ |= uint64_t(c) << bitCount_;
    bitCount_ += 8;
  }
  return true;
}

int FlateStream::readBits(int n) {
  if (!needBits(n)) return -1;
  int v = int(bitBuffer_ & ((uint64_t(1) << n) - 1));
  bitBuffer_ >>= n;
  bitCount_ -= n;
  return v;
}

int FlateStream::decodeSymbol(const Table& table) {
  // Running short of maxLength bits is not yet an error, since near the end the next code may be
  // shorter than maxLength. The length check below catches a code cut off by the end.
  needBits(table.maxLength);
  if (bitCount_ == 0 || table.maxLength == 0) return -1;
  uint32_t e = table.entries[bitBuffer_ & ((1u << table.rootBits) - 1)];
  if (e & kLink)
    e = table.entries[(e >> 16) + ((bitBuffer_ >> table.rootBits) & ((1u << ((e >> 4) & 15)) - 1))];
  int len = int(e & 15);
  if (len == 0 || len > bitCount_) return -1;
  bitBuffer_ >>= len;
  bitCount_ -= len;
  return int(e >> 16);
}

// Setting both flags stops decodeMore at its next call. Bytes already waiting stay readable.
void FlateStream::fail() {
  endOfBlock_ = true;
  end_ = true;
}

bool FlateStream::decodeMore() {
  // Called with nothing waiting; one call decodes up to a window's worth.
  while (waiting_ == 0) {
    // end_ is set by the final block's header but only acts once that block is finished. An empty
    // stored block ends at once and the loop moves on.
    if (endOfBlock_) {
      if (end_) return false;
      if (!startBlock()) {
        fail();
        return false;
      }
      continue;
    }
    if (compressedBlock_) decodeCompressed();
    else copyStored();
  }
  return true;
}

bool FlateStream::startBlock() {
  int header = readBits(3);
  if (header < 0) return false;
  if (header & 1) end_ = true;
  switch (header >> 1) {
    case 0: {
      // Stored: drop the bits up to the byte boundary, then LEN and NLEN.
      int drop = bitCount_ & 7;
      // Bits enter the buffer in whole bytes, so bitCount_ & 7 is what remains of the partly used
      // byte.
      bitBuffer_ >>= drop;
      bitCount_ -= drop;
      int len = readBits(16);
      if (len < 0 || readBits(16) < 0) return false;
      storedRemaining_ = len;
      compressedBlock_ = false;
      endOfBlock_ = len == 0;
      return true;
    }
    case 1:
      // The fixed tables are single-level: the root covers their longest codes, so they hold no
      // links.
      litTable_ = Table{kFixedLit.data(), 9, 9};
      distTable_ = Table{kFixedDist.data(), 5, 5};
      compressedBlock_ = true;
      endOfBlock_ = false;
      return true;
    case 2:
      if (!readDynamicTables()) return false;
      compressedBlock_ = true;
      endOfBlock_ = false;
      return true;
    default:
      return false;
  }
}

bool FlateStream::buildTable(const uint8_t* lengths, int count, int kind, uint32_t* storage, Table* table) {
  int rootBits = 0, maxLength = 0;
  if (!fillTwoLevelTable(lengths, count, kind, storage, &rootBits, &maxLength)) return false;
  table->entries = storage;
  table->rootBits = rootBits;
  table->maxLength = maxLength;
  return true;
}

bool FlateStream::readDynamicTables() {
  int hlit = readBits(5);
  int hdist = readBits(5);
  int hclen = readBits(4);
  if (hlit < 0 || hdist < 0 || hclen < 0) return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  // Five bits allow 1 to 32 distance codes; more than 30 is rejected.
  if (hlit > 288 || hdist > 30 || hclen > 19) return false;

  uint8_t codeLengthLengths[19] = {};
  for (int i = 0; i < hclen; ++i) {
    int v = readBits(3);
    if (v < 0) return false;
    codeLengthLengths[kCodeLengthOrder[i]] = uint8_t(v);
  }
  // Code-length codes are at most 7 bits long, so this table has one level of 128 entries.
  uint32_t codeLengthEntries[1 << 7];
  Table codeLengthTable;
  if (!buildTable(codeLengthLengths, 19, kCodeLenTable, codeLengthEntries, &codeLengthTable)) return false;

  uint8_t lengths[288 + 30] = {};
  const int total = hlit + hdist;
  int previous = 0;
  // Literal/length and distance lengths are read as one sequence, so a repeat may run on from the
  // last literal length into the distance lengths. Symbol 16 repeats the previous length 3 to 6
  // times, 17 writes 3 to 10 zeros and 18 writes 11 to 138. A 16 before any length repeats 0.
  for (int i = 0; i < total;) {
    int sym = decodeSymbol(codeLengthTable);
    if (sym < 0) return false;
    if (sym < 16) {
      lengths[i++] = uint8_t(sym);
      previous = sym;
      continue;
    }
    int repeat, value;
    if (sym == 16) {
      int x = readBits(2);
      if (x < 0) return false;
      repeat = 3 + x;
      value = previous;
    } else if (sym == 17) {
      int x = readBits(3);
      if (x < 0) return false;
      repeat = 3 + x;
      value = 0;
      previous = 0;
    } else {
      int x = readBits(7);
      if (x < 0) return false;
      repeat = 11 + x;
      value = 0;
      previous = 0;
    }
    // A repeat running past hlit + hdist lengths fails the whole stream.
    if (i + repeat > total) return false;
    while (repeat--) lengths[i++] = uint8_t(value);
  }

  // Allocated on the first dynamic block and reused by later ones. Each is sized for its
  // alphabet's worst case.
  if (!litStorage_) {
    litStorage_ = static_cast<uint32_t*>(checkedAllocArray(kTableCapacity(288), sizeof(uint32_t)));
    distStorage_ = static_cast<uint32_t*>(checkedAllocArray(kTableCapacity(30), sizeof(uint32_t)));
  }
  // The first hlit lengths build the literal/length table and the rest build the distance table.
  return buildTable(lengths, hlit, kLitLenTable, litStorage_, &litTable_) &&
         buildTable(lengths + hlit, hdist, kDistTable, distStorage_, &distTable_);
}

void FlateStream::copyStored() {
  // New bytes go right after the unread ones, and room is the free part of the window, so unread
  // bytes are never overwritten. Running out of room leaves storedRemaining_ for the next call.
  int room = kWindowSize - waiting_;
  int writePos = (readIndex_ + waiting_) & kWindowMask;
  while (storedRemaining_ > 0 && room > 0) {
    int c;
    if (bitCount_ >= 8) {
      // Whole bytes already in the bit buffer come first.
      c = int(bitBuffer_ & 0xff);
      bitBuffer_ >>= 8;
      bitCount_ -= 8;
    } else {
      c = inputByte();
      if (c < 0) {
        fail();
        return;
      }
    }
    window_[writePos] = uint8_t(c);
    writePos = (writePos + 1) & kWindowMask;
    ++waiting_;
    --room;
    --storedRemaining_;
    // input_ may be copied directly only once the bit buffer is empty, or bytes would come out of
    // order. In byte-wise mode input_ is empty and each byte takes the slow path.
    if (bitCount_ == 0) {
      // Then runs straight from the input buffer.
      int run = inputEnd_ - inputPos_;
      if (run > storedRemaining_) run = storedRemaining_;
      if (run > room) run = room;
      if (run > kWindowSize - writePos) run = kWindowSize - writePos;
      if (run > 0) {
        std::memcpy(window_ + writePos, input_ + inputPos_, size_t(run));
        inputPos_ += run;
        writePos = (writePos + run) & kWindowMask;
        waiting_ += run;
        room -= run;
        storedRemaining_ -= run;
      }
    }
  }
  // A block cut off by the input end goes through fail above instead.
  if (storedRemaining_ == 0) endOfBlock_ = true;
}

void FlateStream::decodeCompressed() {
  const uint32_t* lit = litTable_.entries;
  const uint32_t* dist = distTable_.entries;
  const int litBits = litTable_.maxLength;
  const int distBits = distTable_.maxLength;
  const int litRoot = litTable_.rootBits;
  const int distRoot = distTable_.rootBits;
  const uint32_t litMask = (1u << litRoot) - 1;
  const uint32_t distMask = (1u << distRoot) - 1;
  uint8_t* const window = window_;
  // Works on local copies of the write position, waiting count, bit buffer and bit count, written
  // back after the loop.
  int writePos = (readIndex_ + waiting_) & kWindowMask;
  int waiting = waiting_;
  uint64_t bits = bitBuffer_;
  int count = bitCount_;

  // Tops the bit buffer up; the fast path takes eight input bytes at once.
  auto refill = [&](int need) {
    if (count >= need) return;
    // Loads eight bytes little-endian above count and advances by as many whole bytes as fit under
    // bit 64; count | 56 then equals the new count. From count 5 it takes 7 bytes and count
    // becomes 61; from 10 it takes 6 and count becomes 58. Bits of the next, unconsumed byte land
    // above count.
    if (bulkInput_ && inputEnd_ - inputPos_ >= 8) {
      uint64_t v;
      std::memcpy(&v, input_ + inputPos_, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      // On a big-endian host the swap puts the first input byte in the low bits.
      v = __builtin_bswap64(v);
#endif
      bits |= v << count;
      inputPos_ += (63 - count) >> 3;
      count |= 56;
      return;
    }
    // The slow path may stop short at input end, so callers check count afterwards.
    while (count < need) {
      int c = inputByte();
      if (c < 0) return;
      bits |= uint64_t(c) << count;
      count += 8;
    }
  };

  bool error = false;
  // A table with no codes cannot decode anything.
  if (litBits == 0) {
    error = true;
  } else {
    // Stops once fewer than kMaxMatch slots are free, so no literal or match can overwrite bytes
    // still waiting to be read.
    while (waiting + kMaxMatch <= kWindowSize) {
      refill(litBits);
      // No bits are left before an end-of-block code, so the data is cut short.
      if (count == 0) {
        error = true;
        break;
      }
      uint32_t e = lit[bits & litMask];
      if (e & kLink) e = lit[(e >> 16) + uint32_t((bits >> litRoot) & ((1u << ((e >> 4) & 15)) - 1))];
      int len = int(e & 15);
      // A zero length is a pattern no code uses. A length above count is a code cut off by the
      // input end.
      if (len == 0 || len > count) {
        error = true;
        break;
      }
      uint32_t kind = (e >> 8) & 3;
      if (kind == kLiteral) {
        bits >>= len;
        count -= len;
        window[writePos] = uint8_t(e >> 16);
        writePos = (writePos + 1) & kWindowMask;
        ++waiting;
        continue;
      }
      if (kind == kEndOfBlock) {
        bits >>= len;
        count -= len;
        endOfBlock_ = true;
        break;
      }
      // A length/distance pair, kept in locals until it is complete.
      uint64_t b = bits >> len;
      // b and c hold the state after the length code. They are written back before any refill, so
      // new bytes go above the bits still unused.
      int c = count - len;
      int extra = int((e >> 4) & 15);
      // After a refill only the extra bits are required. The distance code may be shorter than
      // distBits at the end of input, and it is checked on its own below.
      if (c < extra + distBits) {
        // Top up (the fast path already holds 56 bits when input remains).
        bits = b;
        count = c;
        refill(extra + distBits);
        b = bits;
        c = count;
        if (c < extra) {
          error = true;
          break;
        }
      }
      // Symbol 266 (base 13, one extra bit) with extra bit 1 gives length 14.
      int length = int(e >> 16) + int(b & ((uint64_t(1) << extra) - 1));
      b >>= extra;
      c -= extra;
      if (c == 0 || distBits == 0) {
        error = true;
        break;
      }
      uint32_t d = dist[b & distMask];
      if (d & kLink) d = dist[(d >> 16) + uint32_t((b >> distRoot) & ((1u << ((d >> 4) & 15)) - 1))];
      int dlen = int(d & 15);
      if (dlen == 0 || dlen > c) {
        error = true;
        break;
      }
      b >>= dlen;
      c -= dlen;
      int dextra = int((d >> 4) & 15);
      // The distance's extra bits (up to 13) were not part of the earlier top-up, so they may need
      // one more.
      if (c < dextra) {
        bits = b;
        count = c;
        refill(dextra);
        b = bits;
        c = count;
        if (c < dextra) {
          error = true;
          break;
        }
      }
      int distance = int(d >> 16) + int(b & ((uint64_t(1) << dextra) - 1));
      bits = b >> dextra;
      count = c - dextra;

      int from = (writePos - distance) & kWindowMask;
      // When neither range crosses the window's end the copy works on plain pointers. Otherwise
      // the loop below steps byte by byte with wrapped indexes.
      if (writePos + length <= kWindowSize && from + length <= kWindowSize) {
        // With distance at least length, every source byte exists before the copy starts, so one
        // block move gives the same bytes as a sequential copy.
        if (distance >= length) {
          std::memmove(window + writePos, window + from, size_t(length));
        } else if (distance >= 8) {
          // Overlapping copy with a period of at least 8: each 8-byte chunk reads bytes at least 8
          // behind its destination, which are already written. Distance 10, length 30 copies
          // chunks at 0, 8 and 16, then 6 single bytes.
          uint8_t* dst = window + writePos;
          const uint8_t* src = window + from;
          int k = 0;
          for (; k + 8 <= length; k += 8) std::memcpy(dst + k, src + k, 8);
          for (; k < length; ++k) dst[k] = src[k];
        } else {
          // Short periods go byte by byte so each copied byte feeds later ones: distance 1, length
          // 5 repeats one byte five times.
          uint8_t* dst = window + writePos;
          const uint8_t* src = window + from;
          for (int k = 0; k < length; ++k) dst[k] = src[k];
        }
        writePos = (writePos + length) & kWindowMask;
      } else {
        for (int k = 0; k < length; ++k) {
          window[writePos] = window[from];
          writePos = (writePos + 1) & kWindowMask;
          from = (from + 1) & kWindowMask;
        }
      }
      waiting += length;
    }
  }

  // The fast refill leaves copies of the following input bytes above count;
  // clear them so that byte-wise readers start from a clean buffer. Whole
  // bytes fetched ahead stay in the buffer (a stored block reads them).
  bitBuffer_ = count ? bits & (~uint64_t(0) >> (64 - count)) : 0;
  bitCount_ = count;
  waiting_ = waiting;
  // fail comes after the write-back, so bytes decoded before the error remain readable.
  if (error) fail();
}
