// The filter virtual machine of version-29 streams: prepares filter program
// code into instructions and runs them over a block placed at the start of
// its memory. Programs that match one of the seven standard filters run as
// built-in routines. Every run has an instruction budget; all memory
// accesses wrap inside the machine's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace arc {

struct VmOperand {
  enum Kind : uint8_t { None, Reg, Imm, Mem } kind = None;
  uint8_t reg = 0;       // Reg, and Mem with a register
  bool memHasReg = false;
  uint32_t value = 0;    // Imm value, or the Mem base
};

struct VmInstruction {
  uint8_t op = 22;  // ret
  bool byteMode = false;
  VmOperand a, b;
  uint32_t standard = 0;  // op 40: which built-in routine
};

using VmCode = std::vector<VmInstruction>;

struct FilterProgram {
  std::shared_ptr<VmCode> code;  // shared with the parent filter
  std::vector<uint8_t> globalData;
  std::vector<uint8_t> staticData;
  uint32_t initR[7] = {};
  uint32_t outPos = 0, outSize = 0;
};

// Reads program and record bits most significant first; reads past the end
// yield zeros.
class VmBitReader {
public:
  VmBitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t peek16() const;
  void skip(int bits) {
    bits += bit_;
    pos_ += size_t(bits >> 3);
    bit_ = bits & 7;
  }
  uint32_t readBits(int n) {  // n <= 16
    uint32_t v = peek16() >> (16 - n);
    skip(n);
    return v;
  }
  size_t bytePos() const { return pos_; }
  uint32_t readNumber();

private:
  uint8_t byteAt(size_t i) const { return i < size_ ? data_[i] : 0; }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  int bit_ = 0;
};

class FilterMachine {
public:
  static constexpr uint32_t kMemSize = 0x40000;
  static constexpr uint32_t kMemMask = kMemSize - 1;
  static constexpr uint32_t kGlobalAddr = 0x3C000;
  static constexpr uint32_t kGlobalSize = 0x2000;
  static constexpr uint32_t kUserGlobal = 8128;
  static constexpr int64_t kBudget = 25000000;

  enum Standard : uint32_t { kE8 = 1, kE8E9, kItanium, kDelta, kRgb, kAudio, kUpcase };

  FilterMachine();
  // A program that runs one built-in routine (as compile makes for code
  // recognised as a standard filter).
  static void makeStandard(Standard which, FilterProgram& prog);
  static void compile(const uint8_t* code, size_t length, FilterProgram& prog);
  void run(FilterProgram& prog);
  void loadMemory(uint32_t offset, const uint8_t* data, size_t count);
  uint8_t* memory() { return mem_.data(); }

private:
  bool execute(VmCode& code);
  void runStandard(uint32_t which);
  uint32_t* opAddr(const VmOperand& o);  // register or memory word
  uint32_t get(const VmOperand& o, bool byteMode);
  void set(const VmOperand& o, bool byteMode, uint32_t v);
  uint32_t rd32(uint32_t addr) const;
  void wr32(uint32_t addr, uint32_t v);

  std::vector<uint8_t> mem_;
  uint32_t r_[8] = {};
  uint32_t flags_ = 0;
};

}  // namespace arc
