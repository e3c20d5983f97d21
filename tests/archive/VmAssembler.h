// A small assembler for filter-machine programs, used to write the test
// programs (and filter records) bit by bit in the machine's own coding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arctest {

class BitSink {
public:
  void bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (n_ % 8 == 0) out.push_back(0);
      if ((v >> i) & 1) out.back() |= uint8_t(0x80 >> (n_ % 8));
      ++n_;
    }
  }
  // The machine's variable-length number coding.
  void number(uint32_t v) {
    if (v < 16) {
      bits(0, 2);
      bits(v, 4);
    } else if (v < 256) {
      bits(1, 2);
      bits(v, 8);
    } else if (v < 65536) {
      bits(2, 2);
      bits(v, 16);
    } else {
      bits(3, 2);
      bits(v >> 16, 16);
      bits(v & 0xFFFF, 16);
    }
  }
  std::vector<uint8_t> out;
  size_t n_ = 0;
};

struct Opnd {
  enum Kind { Reg, Imm, Mem, MemBase, MemAbs, Label } kind;
  uint32_t reg = 0, value = 0;
};
inline Opnd R(uint32_t n) { return {Opnd::Reg, n, 0}; }
inline Opnd I(uint32_t v) { return {Opnd::Imm, 0, v}; }
inline Opnd M(uint32_t n) { return {Opnd::Mem, n, 0}; }
inline Opnd MB(uint32_t n, uint32_t base) { return {Opnd::MemBase, n, base}; }
inline Opnd L(uint32_t index) { return {Opnd::Label, 0, index}; }  // instruction index

enum VmOp : uint32_t {
  vMov, vCmp, vAdd, vSub, vJz, vJnz, vInc, vDec, vJmp, vXor, vAnd, vOr, vTest, vJs, vJns, vJb, vJbe, vJa, vJae,
  vPush, vPop, vCall, vRet, vNot, vShl, vShr, vSar, vNeg, vPusha, vPopa, vPushf, vPopf, vMovzx, vMovsx, vXchg,
  vMul, vDiv, vAdc, vSbb, vNop
};

class VmAssembler {
public:
  VmAssembler() { code_.bits(0, 1); }  // no static data
  // byteMode is honoured only for opcodes that have it.
  VmAssembler& op(VmOp o, std::vector<Opnd> args = {}, bool byteMode = false) {
    if (o < 8) {
      code_.bits(o, 4);
    } else {
      code_.bits(o + 24, 6);
    }
    static const bool hasByte[40] = {1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0};
    if (hasByte[o]) code_.bits(byteMode ? 1 : 0, 1);
    for (const Opnd& a : args) operand(a, byteMode && hasByte[o]);
    ++count_;
    return *this;
  }
  size_t next() const { return count_; }
  // The program bytes: the XOR check byte, then the coded instructions.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    out.reserve(code_.out.size() + 1);
    out.push_back(0);
    for (uint8_t b : code_.out) out.push_back(b);
    for (size_t i = 1; i < out.size(); ++i) out[0] ^= out[i];
    return out;
  }

private:
  void operand(const Opnd& a, bool byteMode) {
    switch (a.kind) {
      case Opnd::Reg:
        code_.bits(8 | a.reg, 4);
        break;
      case Opnd::Imm:
        code_.bits(0, 2);
        if (byteMode)
          code_.bits(a.value, 8);
        else
          code_.number(a.value);
        break;
      case Opnd::Mem:
        code_.bits(2, 3);  // 01 0
        code_.bits(a.reg, 3);
        break;
      case Opnd::MemBase:
        code_.bits(6, 4);  // 01 1 0
        code_.bits(a.reg, 3);
        code_.number(a.value);
        break;
      case Opnd::MemAbs:
        code_.bits(7, 4);  // 01 1 1
        code_.number(a.value);
        break;
      case Opnd::Label: {
        int32_t d = int32_t(a.value) - int32_t(count_);
        uint32_t v = d >= 0 ? uint32_t(d) + 256 : d >= -8 ? uint32_t(d + 16) : uint32_t(d + 264);
        code_.bits(0, 2);
        code_.number(v);
        break;
      }
    }
  }
  BitSink code_;
  size_t count_ = 0;
};

// The delta filter written as a program: R0 channels, R4 block length.
inline std::vector<uint8_t> deltaProgram() {
  VmAssembler a;
  a.op(vMov, {MB(3, 0x20), R(4)})  // 0  output starts at L
      .op(vMov, {R(3), R(4)})      // 1
      .op(vAdd, {R(3), R(4)})      // 2  R3 = 2L
      .op(vMov, {R(1), I(0)})      // 3  channel
      .op(vMov, {R(2), I(0)})      // 4  source position
      .op(vCmp, {R(1), R(0)})      // 5  channel loop
      .op(vJae, {L(19)})           // 6
      .op(vMov, {R(5), R(4)})      // 7
      .op(vAdd, {R(5), R(1)})      // 8  d = L + channel
      .op(vMov, {R(6), I(0)})      // 9  prev
      .op(vCmp, {R(5), R(3)})      // 10 position loop
      .op(vJae, {L(17)})           // 11
      .op(vSub, {R(6), M(2)}, true)  // 12 prev -= source byte
      .op(vMov, {M(5), R(6)}, true)  // 13 memory[d] = prev
      .op(vInc, {R(2)})            // 14
      .op(vAdd, {R(5), R(0)})      // 15
      .op(vJmp, {L(10)})           // 16
      .op(vInc, {R(1)})            // 17
      .op(vJmp, {L(5)});           // 18; 19 is the closing return
  return a.bytes();
}

// The deltas the delta filter turns back into `original`: channel by
// channel, each byte the previous one minus this one.
inline std::vector<uint8_t> deltaEncode(const std::vector<uint8_t>& original, uint32_t channels) {
  std::vector<uint8_t> deltas;
  deltas.reserve(original.size());
  for (uint32_t ch = 0; ch < channels; ++ch) {
    uint8_t prev = 0;
    for (size_t d = ch; d < original.size(); d += channels) {
      deltas.push_back(uint8_t(prev - original[d]));
      prev = original[d];
    }
  }
  return deltas;
}

// A filter record that defines filter 0 as deltaProgram() over the `n` bytes
// at the write position, with a 16-bit body length (length code 7).
inline std::vector<uint8_t> deltaFilterRecord(uint32_t n, uint32_t channels) {
  std::vector<uint8_t> code = deltaProgram();
  BitSink body;
  body.number(1);  // filter number 0, new
  body.number(0);  // block starts at the write position
  body.number(n);  // block length
  body.bits(1, 7);  // register mask: R0
  body.number(channels);
  body.number(uint32_t(code.size()));
  for (uint8_t b : code) body.bits(b, 8);
  std::vector<uint8_t> record;
  record.push_back(uint8_t(0x80 | 0x20 | 0x10 | 7));
  record.push_back(uint8_t(body.out.size() >> 8));
  record.push_back(uint8_t(body.out.size()));
  record.insert(record.end(), body.out.begin(), body.out.end());
  return record;
}

// The E8 filter written as a program: R4 block length, R6 file offset.
inline std::vector<uint8_t> e8Program() {
  VmAssembler a;
  a.op(vCmp, {R(4), I(0x3C000)})       // 0
      .op(vJae, {L(28)})               // 1
      .op(vMov, {R(1), I(0)})          // 2  p
      .op(vMov, {R(3), R(1)})          // 3  loop: while p + 4 < L
      .op(vAdd, {R(3), I(4)})          // 4
      .op(vCmp, {R(3), R(4)})          // 5
      .op(vJae, {L(28)})               // 6
      .op(vMovzx, {R(5), M(1)})        // 7  b
      .op(vInc, {R(1)})                // 8
      .op(vCmp, {R(5), I(0xE8)})       // 9
      .op(vJnz, {L(3)})                // 10
      .op(vMov, {R(0), R(1)})          // 11
      .op(vAdd, {R(0), R(6)})          // 12 o = p + offset
      .op(vMov, {R(5), M(1)})          // 13 a
      .op(vTest, {R(5), R(5)})         // 14
      .op(vJns, {L(22)})               // 15
      .op(vMov, {R(2), R(5)})          // 16 a < 0
      .op(vAdd, {R(2), R(0)})          // 17
      .op(vJs, {L(26)})                // 18
      .op(vAdd, {R(5), I(0x1000000)})  // 19
      .op(vMov, {M(1), R(5)})          // 20
      .op(vJmp, {L(26)})               // 21
      .op(vCmp, {R(5), I(0x1000000)})  // 22 a >= 0
      .op(vJae, {L(26)})               // 23
      .op(vSub, {R(5), R(0)})          // 24
      .op(vMov, {M(1), R(5)})          // 25
      .op(vAdd, {R(1), I(4)})          // 26
      .op(vJmp, {L(3)});               // 27; 28 is the closing return
  return a.bytes();
}

}  // namespace arctest
