/*
 * Runs filter programs on a small virtual machine with eight 32-bit registers, a flag word and a
 * byte memory of kMemSize plus 4 extra bytes. compile first checks a byte XOR over the code. It
 * then either recognizes a standard program by length and CRC and emits one STANDARD instruction,
 * or decodes the bit-packed instructions into a VmCode list. run loads the initial registers,
 * global data and static data into memory and executes the code under an instruction budget. It
 * then reads back, from the global area, the output position, the output size and any data to keep
 * for the next run. runStandard applies the built-in transforms directly to the memory block.
 */
#include "archive/FilterMachine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "archive/Crc32.h"

namespace arc {

namespace {

// FC is set when an operation wraps (tested by JB/JAE), FZ on a zero result, and FS is bit 31, so
// r & FS copies the result's sign bit straight into the flags.
constexpr uint32_t FC = 1, FZ = 2, FS = 0x80000000u;

// The numbering matters: compile stores decoded opcode numbers directly as Op values and indexes
// kOps with them. STANDARD comes after the last table row and is only produced by compile or
// makeStandard.
enum Op : uint8_t {
  MOV, CMP, ADD, SUB, JZ, JNZ, INC, DEC, JMP, XOR, AND, OR, TEST, JS, JNS, JB, JBE, JA, JAE, PUSH, POP, CALL, RET,
  NOT, SHL, SHR, SAR, NEG, PUSHA, POPA, PUSHF, POPF, MOVZX, MOVSX, XCHG, MUL, DIV, ADC, SBB, NOP, STANDARD
};

// Operand count, byte mode allowed, jump-like (single operand is a target).
struct OpInfo {
  uint8_t operands;
  bool byteMode;
  bool jump;
};
// Indexed by Op in declaration order; the 40 rows run from MOV to NOP.
const OpInfo kOps[40] = {
    {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {1, 0, 1}, {1, 0, 1}, {1, 1, 0}, {1, 1, 0}, {1, 0, 1}, {2, 1, 0},
    {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 0},
    {1, 0, 0}, {1, 0, 1}, {0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 0},
    {0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {0, 0, 0}};

constexpr uint32_t kE8 = FilterMachine::kE8, kE8E9 = FilterMachine::kE8E9, kItanium = FilterMachine::kItanium,
                   kDelta = FilterMachine::kDelta, kRgb = FilterMachine::kRgb, kAudio = FilterMachine::kAudio,
                   kUpcase = FilterMachine::kUpcase;
// A program whose code length and CRC both match a row is replaced by the built-in transform named
// in which.
struct StandardRow {
  uint32_t length, crc, which;
};
const StandardRow kStandard[] = {{53, 0xAD576887, kE8},    {57, 0x3CD7E57E, kE8E9}, {120, 0x3769893F, kItanium},
                                 {29, 0x0E06077D, kDelta}, {149, 0x1C2C5DC8, kRgb}, {216, 0xBC85E701, kAudio},
                                 {40, 0x46B9C560, kUpcase}};

// A zero result gives only FZ; any other result keeps just its sign bit, so carry is cleared.
uint32_t flagsOf(uint32_t r) { return r == 0 ? FZ : (r & FS); }

// The leading bits of the next 16 choose the form. 1 means a register in the next 3 bits (4 bits
// used). 00 means an immediate: 8 bits in byte mode (10 bits used), else a readNumber value. 010
// means [reg] (6 bits used). 0110 means [reg + number], and 0111 means [number].
void decodeOperand(VmBitReader& br, bool byteMode, VmOperand& o) {
  uint32_t v = br.peek16();
  if (v & 0x8000) {
    o.kind = VmOperand::Reg;
    o.reg = uint8_t((v >> 12) & 7);
    br.skip(4);
  } else if ((v & 0xC000) == 0) {
    o.kind = VmOperand::Imm;
    if (byteMode) {
      o.value = (v >> 6) & 0xFF;
      br.skip(10);
    } else {
      br.skip(2);
      o.value = br.readNumber();
    }
  } else {
    o.kind = VmOperand::Mem;
    if ((v & 0x2000) == 0) {
      o.memHasReg = true;
      o.reg = uint8_t((v >> 10) & 7);
      o.value = 0;
      br.skip(6);
    } else if ((v & 0x1000) == 0) {
      o.memHasReg = true;
      o.reg = uint8_t((v >> 9) & 7);
      br.skip(7);
      o.value = br.readNumber();
    } else {
      o.memHasReg = false;
      br.skip(4);
      o.value = br.readNumber();
    }
  }
}

}  // namespace

// Takes three bytes big-endian from the byte position and shifts so the 16 bits starting at bit_
// (counted from the high end) land in the low half; with bit_ 3 the shift is 5.
uint32_t VmBitReader::peek16() const {
  uint32_t v = uint32_t(byteAt(pos_)) << 16 | uint32_t(byteAt(pos_ + 1)) << 8 | byteAt(pos_ + 2);
  return (v >> (8 - bit_)) & 0xFFFF;
}

// A two-bit prefix picks the width. 00 gives a 4-bit value (6 bits used). 01 gives an 8-bit value
// (10 bits), but a zero following nibble means the 8 bits after it minus 256 (14 bits): byte 0xFE
// then gives 0xFFFFFFFE, i.e. -2. 10 gives 16 bits, and 11 gives 32 bits read as two halves, high
// first.
uint32_t VmBitReader::readNumber() {
  uint32_t v = peek16();
  switch (v & 0xC000) {
    case 0:
      skip(6);
      return (v >> 10) & 0xF;
    case 0x4000:
      if ((v & 0x3C00) == 0) {
        skip(14);
        return uint32_t(int32_t((v >> 2) & 0xFF) - 256);
      }
      skip(10);
      return (v >> 6) & 0xFF;
    case 0x8000:
      skip(2);
      v = peek16();
      skip(16);
      return v;
    default: {
      skip(2);
      uint32_t hi = peek16();
      skip(16);
      uint32_t lo = peek16();
      skip(16);
      return hi << 16 | lo;
    }
  }
}

// Memory starts zero-filled; the 4 bytes past kMemSize give room for rd32/wr32 to touch a+3 after
// masking.
FilterMachine::FilterMachine() : mem_(kMemSize + 4, 0) {}

// An offset outside memory is ignored, and a count running past the end is clipped. memmove allows
// an overlapping source, and the copy is skipped when data already is the destination.
void FilterMachine::loadMemory(uint32_t offset, const uint8_t* data, size_t count) {
  if (offset >= kMemSize) return;
  if (count > kMemSize - offset) count = kMemSize - offset;
  if (count && mem_.data() + offset != data) std::memmove(mem_.data() + offset, data, count);
}

// Little-endian 32-bit read at the masked address; wr32 below writes the same layout.
uint32_t FilterMachine::rd32(uint32_t a) const {
  a &= kMemMask;
  return uint32_t(mem_[a]) | uint32_t(mem_[a + 1]) << 8 | uint32_t(mem_[a + 2]) << 16 | uint32_t(mem_[a + 3]) << 24;
}

void FilterMachine::wr32(uint32_t a, uint32_t v) {
  a &= kMemMask;
  mem_[a] = uint8_t(v);
  mem_[a + 1] = uint8_t(v >> 8);
  mem_[a + 2] = uint8_t(v >> 16);
  mem_[a + 3] = uint8_t(v >> 24);
}

// Builds the same two-instruction form that compile emits for a recognized standard program.
void FilterMachine::makeStandard(Standard which, FilterProgram& prog) {
  prog.code = std::make_shared<VmCode>();
  VmInstruction ins;
  ins.op = STANDARD;
  ins.standard = which;
  prog.code->push_back(ins);
  prog.code->push_back(VmInstruction());
}

void FilterMachine::compile(const uint8_t* code, size_t length, FilterProgram& prog) {
  prog.code = std::make_shared<VmCode>();
  prog.staticData.clear();
  // Longer code is cut to 0x8000 bytes before any check or CRC is made.
  if (length > 0x8000) length = 0x8000;
  VmCode& out = *prog.code;
  uint8_t x = 0;
  // The first byte must equal the XOR of all the others. Zero-length code is rejected before
  // code[0] is read.
  for (size_t i = 1; i < length; ++i) x ^= code[i];
  if (length == 0 || x != code[0]) {
    out.push_back(VmInstruction());  // does nothing
    return;
  }
  // A standard CRC-32 (start 0xFFFFFFFF, final complement) over the whole code, including the XOR
  // byte.
  uint32_t crc = ~crc32Update(0xFFFFFFFF, code, length);
  for (const StandardRow& row : kStandard)
    if (row.length == length && row.crc == crc) {
      VmInstruction ins;
      ins.op = STANDARD;
      ins.standard = row.which;
      out.push_back(ins);
      out.push_back(VmInstruction());
      return;
    }
  VmBitReader br(code, length);
  // Skips the XOR byte. The next bit says whether static data follows: readNumber() + 1 bytes of 8
  // bits each, stopping early at the end of the code.
  br.skip(8);
  if (br.readBits(1)) {
    uint32_t n = br.readNumber() + 1;
    for (uint32_t i = 0; i < n && br.bytePos() < length; ++i) prog.staticData.push_back(uint8_t(br.readBits(8)));
  }
  while (br.bytePos() < length) {
    VmInstruction ins;
    uint32_t v = br.peek16();
    // A leading 0 bit with 3 more bits gives opcodes 0-7 (4 bits used). A leading 1 with 5 more
    // bits gives (v >> 10) - 24, i.e. 32..63 mapped to 8..39 (6 bits used).
    if (!(v & 0x8000)) {
      ins.op = uint8_t(v >> 12);
      br.skip(4);
    } else {
      ins.op = uint8_t((v >> 10) - 24);
      br.skip(6);
    }
    if (ins.op >= 40) {
      ins.op = RET;  // not an opcode: stop there
    }
    const OpInfo& info = kOps[ins.op];
    // Only opcodes whose table row allows it read a byte-mode bit; the others stay in 32-bit mode.
    if (info.byteMode) ins.byteMode = br.readBits(1) != 0;
    if (info.operands >= 1) decodeOperand(br, ins.byteMode, ins.a);
    if (info.operands == 2) decodeOperand(br, ins.byteMode, ins.b);
    // An immediate jump operand is a relative distance, remapped and then added to this
    // instruction's index. For example, 20 becomes 12 (12 ahead), 10 becomes -6, and 140 becomes
    // 140 - 264 = -124 (wrapping, so 124 back). Values below 8 stay as they are.
    if (info.jump && ins.a.kind == VmOperand::Imm) {
      uint32_t d = ins.a.value;
      if (d >= 256)
        d -= 256;
      else if (d >= 136)
        d -= 264;
      else if (d >= 16)
        d -= 8;
      else if (d >= 8)
        d -= 16;
      ins.a.value = d + uint32_t(out.size());
    }
    out.push_back(ins);
  }
  out.push_back(VmInstruction());
}

// Only register operands have an address; memory and immediates give null.
uint32_t* FilterMachine::opAddr(const VmOperand& o) { return o.kind == VmOperand::Reg ? &r_[o.reg] : nullptr; }

// A memory address is the register (if any) plus the displacement, masked into memory. Byte mode
// reads one byte, or the low 8 bits of a register.
uint32_t FilterMachine::get(const VmOperand& o, bool byteMode) {
  switch (o.kind) {
    case VmOperand::Reg:
      return byteMode ? (r_[o.reg] & 0xFF) : r_[o.reg];
    case VmOperand::Imm:
      return o.value;
    case VmOperand::Mem: {
      uint32_t a = ((o.memHasReg ? r_[o.reg] : 0) + o.value) & kMemMask;
      return byteMode ? mem_[a] : rd32(a);
    }
    default:
      return 0;
  }
}

void FilterMachine::set(const VmOperand& o, bool byteMode, uint32_t v) {
  switch (o.kind) {
    case VmOperand::Reg:
      // A byte write into a register keeps its upper 24 bits.
      r_[o.reg] = byteMode ? ((r_[o.reg] & ~0xFFu) | (v & 0xFF)) : v;
      break;
    case VmOperand::Mem: {
      uint32_t a = ((o.memHasReg ? r_[o.reg] : 0) + o.value) & kMemMask;
      if (byteMode)
        mem_[a] = uint8_t(v);
      else
        wr32(a, v);
      break;
    }
    default:
      break;  // writing an immediate does nothing
  }
}

// Returns false only when a taken jump, CALL or RET finds the budget spent. Reaching the end, a
// target beyond the code, or RET on an empty stack returns true. Every instruction costs one unit,
// but the budget is checked only when control jumps, so straight-line code always runs to its end.
bool FilterMachine::execute(VmCode& code) {
  int64_t budget = kBudget;
  size_t ip = 0;
  const size_t n = code.size();
  // Taking a jump: the target ends the run when out of range, else the budget is checked.
  auto jumpTo = [&](uint32_t target, bool& done) -> bool {
    if (target >= n) {
      done = true;
      return true;
    }
    if (budget <= 0) return false;
    ip = target;
    return true;
  };
  for (;;) {
    VmInstruction& in = code[ip];
    --budget;
    bool bm = in.byteMode;
    bool done = false;
    size_t next = ip + 1;
    switch (in.op) {
      case MOV:
        set(in.a, bm, get(in.b, bm));
        break;
      case CMP: {
        uint32_t a = get(in.a, bm), r = a - get(in.b, bm);
        // Carry is set when the subtraction wraps (r > a): 3 - 5 = 0xFFFFFFFE, so FC and FS are
        // both set.
        flags_ = r == 0 ? FZ : ((r > a ? FC : 0) | (r & FS));
        break;
      }
      case ADD: {
        uint32_t a = get(in.a, bm), r = a + get(in.b, bm);
        // Byte-mode ADD masks to 8 bits and takes the sign from bit 7. Carry comes from r < a:
        // 0xF0 + 0x20 gives 0x10, which is below 0xF0, so FC is set.
        if (bm) {
          r &= 0xFF;
          flags_ = (r < a ? FC : 0) | (r == 0 ? FZ : ((r & 0x80) ? FS : 0));
        } else {
          flags_ = (r < a ? FC : 0) | (r == 0 ? FZ : (r & FS));
        }
        set(in.a, bm, r);
        break;
      }
      case SUB: {
        uint32_t a = get(in.a, bm), r = a - get(in.b, bm);
        flags_ = r == 0 ? FZ : ((r > a ? FC : 0) | (r & FS));
        set(in.a, bm, r);
        break;
      }
      case INC: {
        uint32_t r = get(in.a, bm) + 1;
        if (bm) r &= 0xFF;
        flags_ = flagsOf(r);
        set(in.a, bm, r);
        break;
      }
      case DEC: {
        uint32_t r = get(in.a, bm) - 1;
        set(in.a, bm, r);
        flags_ = flagsOf(r);
        break;
      }
      case XOR:
      case AND:
      case OR:
      case TEST: {
        uint32_t a = get(in.a, bm), b = get(in.b, bm);
        uint32_t r = in.op == XOR ? a ^ b : in.op == OR ? a | b : a & b;
        flags_ = flagsOf(r);
        if (in.op != TEST) set(in.a, bm, r);
        break;
      }
      case JMP:
      case JZ:
      case JNZ:
      case JS:
      case JNS:
      case JB:
      case JBE:
      case JA:
      case JAE: {
        // JMP keeps take = true; each conditional jump tests its flag bits.
        bool take = true;
        switch (in.op) {
          case JZ: take = flags_ & FZ; break;
          case JNZ: take = !(flags_ & FZ); break;
          case JS: take = flags_ & FS; break;
          case JNS: take = !(flags_ & FS); break;
          case JB: take = flags_ & FC; break;
          case JBE: take = flags_ & (FC | FZ); break;
          case JA: take = !(flags_ & (FC | FZ)); break;
          case JAE: take = !(flags_ & FC); break;
          default: break;
        }
        if (take) {
          // The target is read as a full 32-bit value. continue skips the ip = next step, because
          // jumpTo already set ip.
          if (!jumpTo(get(in.a, false), done)) return false;
          if (done) return true;
          continue;
        }
        break;
      }
      case PUSH:
        // r_[7] is the stack pointer and moves down by 4 before each store; run starts it at
        // kMemSize, so the first push lands at kMemSize - 4.
        r_[7] -= 4;
        wr32(r_[7], get(in.a, false));
        break;
      case POP:
        set(in.a, false, rd32(r_[7]));
        r_[7] += 4;
        break;
      case CALL:
        r_[7] -= 4;
        // The return address pushed is the index of the instruction after the CALL.
        wr32(r_[7], uint32_t(ip + 1));
        if (!jumpTo(get(in.a, false), done)) return false;
        if (done) return true;
        continue;
      case RET: {
        // A stack pointer at or above kMemSize means nothing was pushed, and RET then ends the
        // program normally.
        if (r_[7] >= kMemSize) return true;
        uint32_t target = rd32(r_[7]);
        r_[7] += 4;
        if (!jumpTo(target, done)) return false;
        if (done) return true;
        continue;
      }
      case NOT:
        set(in.a, bm, ~get(in.a, bm));
        break;
      case SHL:
      case SHR:
      case SAR: {
        // The count is masked to 5 bits, and the carry is the last bit shifted out, found by
        // shifting one place less. SHR of 6 by 2 tests (6 >> 1) & 1 = 1, so FC is set.
        uint32_t a = get(in.a, bm), c = get(in.b, bm) & 31, c1 = (c - 1) & 31;
        uint32_t r, carry;
        if (in.op == SHL) {
          r = a << c;
          carry = (a << c1) & FS ? FC : 0;
        } else {
          r = in.op == SHR ? a >> c : uint32_t(int32_t(a) >> c);
          carry = (a >> c1) & 1 ? FC : 0;
        }
        flags_ = flagsOf(r) | carry;
        set(in.a, bm, r);
        break;
      }
      case NEG: {
        uint32_t r = 0u - get(in.a, bm);
        // Any non-zero result sets the carry.
        flags_ = r == 0 ? FZ : (FC | (r & FS));
        set(in.a, bm, r);
        break;
      }
      case PUSHA:
        // Stores r0 at sp-4, r1 at sp-8 and so on up to r7 (the old sp) at sp-32, then lowers sp
        // by 32.
        for (int i = 0; i < 8; ++i) wr32(r_[7] - 4 * uint32_t(i + 1), r_[i]);
        r_[7] -= 32;
        break;
      case POPA: {
        uint32_t sp = r_[7];
        // Reads the block back in reverse (r7 from sp, up to r0 from sp+28), so r7 ends at the
        // pushed value, the stack pointer from before PUSHA.
        for (int i = 0; i < 8; ++i) r_[7 - i] = rd32(sp + 4 * uint32_t(i));
        break;
      }
      case PUSHF:
        r_[7] -= 4;
        wr32(r_[7], flags_);
        break;
      case POPF:
        flags_ = rd32(r_[7]);
        r_[7] += 4;
        break;
      case MOVZX:
        set(in.a, false, get(in.b, true));
        break;
      case MOVSX:
        set(in.a, false, uint32_t(int32_t(int8_t(get(in.b, true)))));
        break;
      case XCHG: {
        uint32_t a = get(in.a, bm), b = get(in.b, bm);
        set(in.a, bm, b);
        set(in.b, bm, a);
        break;
      }
      case MUL:
        set(in.a, bm, get(in.a, bm) * get(in.b, bm));
        break;
      case DIV: {
        uint32_t d = get(in.b, bm);
        // Dividing by zero leaves the destination unchanged.
        if (d) set(in.a, bm, get(in.a, bm) / d);
        break;
      }
      case ADC:
      case SBB: {
        uint32_t a = get(in.a, bm), b = get(in.b, bm), c = flags_ & FC;
        uint32_t r = in.op == ADC ? a + b + c : a - b - c;
        if (bm) r &= 0xFF;
        // Wrapping is found by comparing with a. When r equals a, the carry holds only if the
        // incoming carry was set, since b plus c then made a full cycle.
        bool carry = in.op == ADC ? (r < a || (r == a && c)) : (r > a || (r == a && c));
        flags_ = (carry ? FC : 0) | flagsOf(r);
        set(in.a, bm, r);
        break;
      }
      case NOP:
        break;
      case STANDARD:
        runStandard(in.standard);
        break;
      default:
        return true;
    }
    ip = next;
    if (ip >= n) return true;
  }
}

void FilterMachine::run(FilterProgram& prog) {
  // Registers r0-r6 come from the program; r7 is the stack pointer, set below.
  for (int i = 0; i < 7; ++i) r_[i] = prog.initR[i];
  // Global data goes to kGlobalAddr, capped at kGlobalSize; static data follows it in whatever
  // room is left.
  uint32_t g = uint32_t(std::min<size_t>(prog.globalData.size(), kGlobalSize));
  if (g) std::memcpy(&mem_[kGlobalAddr], prog.globalData.data(), g);
  uint32_t st = uint32_t(std::min<size_t>(prog.staticData.size(), kGlobalSize - g));
  if (st) std::memcpy(&mem_[kGlobalAddr + g], prog.staticData.data(), st);
  r_[7] = kMemSize;
  flags_ = 0;
  // A run that exhausts the budget gets its first instruction replaced by an empty one. VmCode is
  // held by shared_ptr, so every program holding this code sees the change.
  if (prog.code && !prog.code->empty() && !execute(*prog.code)) (*prog.code)[0] = VmInstruction();
  // The program reports its output block through the words at global offsets 0x20 (position) and
  // 0x1C (size). A block that reaches or passes the end of memory becomes empty.
  uint32_t pos = rd32(kGlobalAddr + 0x20) & kMemMask;
  uint32_t size = rd32(kGlobalAddr + 0x1C) & kMemMask;
  if (pos + size >= kMemSize) pos = size = 0;
  prog.outPos = pos;
  prog.outSize = size;
  prog.globalData.clear();
  // The word at offset 0x30 is how many bytes beyond the 0x40-byte header to keep, capped at
  // kUserGlobal. When it is non-zero, globalData becomes header plus those bytes for the next run;
  // zero leaves it empty.
  uint32_t keep = std::min<uint32_t>(rd32(kGlobalAddr + 0x30), kUserGlobal);
  if (keep) prog.globalData.assign(&mem_[kGlobalAddr], &mem_[kGlobalAddr] + 0x40 + keep);
}

void FilterMachine::runStandard(uint32_t which) {
  uint8_t* m = mem_.data();
  // r4 holds the data length L; the data starts at address 0, and most transforms write their
  // output from L onward.
  uint32_t L = r_[4];
  switch (which) {
    case kE8:
    case kE8E9: {
      // For each 0xE8 byte (and 0xE9 with kE8E9), the next 4 bytes are read as a signed
      // little-endian a, with o = the position after the opcode plus r6. A negative a with a + o
      // >= 0 gets 0x1000000 added, and an a in [0, 0x1000000) gets o subtracted (0x100 with o 0x40
      // becomes 0xC0). Other values stay, and the 4 bytes are skipped.
      if (L >= kGlobalAddr) return;
      for (uint32_t p = 0; p + 4 < L;) {
        uint8_t b = m[p++];
        if (b == 0xE8 || (which == kE8E9 && b == 0xE9)) {
          int32_t o = int32_t(p + r_[6]);
          int32_t a = int32_t(rd32(p));
          if (a < 0) {
            if (int64_t(a) + o >= 0) wr32(p, uint32_t(a + 0x1000000));
          } else if (a < 0x1000000) {
            wr32(p, uint32_t(a - o));
          }
          p += 4;
        }
      }
      return;
    }
    case kItanium: {
      if (L >= kGlobalAddr) return;
      // Indexed by the low five bits of the bundle's first byte minus 0x10; bit i of the entry
      // selects slot i.
      static const uint8_t masks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
      uint32_t f = r_[6] >> 4;
      auto getField = [&](uint32_t p, uint32_t bitPos, uint32_t width) {
        return (rd32(p + bitPos / 8) >> (bitPos % 8)) & ((1u << width) - 1);
      };
      auto setField = [&](uint32_t p, uint32_t bitPos, uint32_t width, uint32_t v) {
        uint32_t a = p + bitPos / 8, sh = bitPos % 8, mask = ((1u << width) - 1) << sh;
        wr32(a, (rd32(a) & ~mask) | ((v << sh) & mask));
      };
      // Works on 16-byte bundles, with f counting bundles from r6 / 16. In each selected slot,
      // starting at bit i*41+5, if the 4-bit field at slot bit 37 equals 5, the 20-bit field at
      // slot bit 13 has f subtracted, modulo 2^20.
      for (uint32_t p = 0; p + 21 < L; p += 16, ++f) {
        int t = int(m[p] & 0x1F) - 0x10;
        if (t < 0) continue;
        uint8_t mask = masks[t];
        for (uint32_t i = 0; i < 3; ++i) {
          if (!(mask & (1u << i))) continue;
          uint32_t s = i * 41 + 5;
          if (getField(p, s + 37, 4) != 5) continue;
          uint32_t v = getField(p, s + 13, 20);
          setField(p, s + 13, 20, (v - f) & 0xFFFFF);
        }
      }
      return;
    }
    case kDelta: {
      // The output position L is written before the length check, so it is set even when nothing
      // is decoded.
      wr32(kGlobalAddr + 0x20, L);
      if (L >= kGlobalAddr / 2) return;
      uint32_t c = r_[0], src = 0;
      // The input holds r0 channels one after another. Channel ch fills every c-th output byte
      // from L+ch, each being the previous output minus the next input byte. With c = 2 and L = 4,
      // inputs 0 and 1 fill L and L+2, and inputs 2 and 3 fill L+1 and L+3.
      for (uint32_t ch = 0; ch < c && ch < L; ++ch) {
        uint8_t prev = 0;
        for (uint32_t d = L + ch; d < 2 * L; d += c) m[d] = prev = uint8_t(prev - m[src++]);
      }
      return;
    }
    case kRgb: {
      wr32(kGlobalAddr + 0x20, L);
      // Bytes are handled as three interleaved channels. w is r0 minus 3, so i - w reaches the
      // byte above and i - w - 3 the one up-left. r1 is where the final pass begins.
      uint32_t w = r_[0] - 3, r = r_[1];
      if (L >= kGlobalAddr / 2 || int32_t(r) < 0) return;
      uint8_t* D = m + L;
      uint32_t src = 0;
      for (uint32_t ch = 0; ch < 3; ++ch) {
        uint32_t prev = 0;
        for (uint32_t i = ch; i < L; i += 3) {
          uint32_t pred = prev;
          // With a row above, the predictor is whichever of prev, up and upleft lies closest to
          // prev + up - upleft. For prev 10, up 20 and upleft 15 the estimate is 15, and upleft
          // wins with distance 0.
          if (i - w >= 3 && i >= w) {
            uint32_t up = D[i - w], upleft = D[i - w - 3];
            int predicted = int(prev + up - upleft);
            int pa = std::abs(predicted - int(prev)), pb = std::abs(predicted - int(up)),
                pc = std::abs(predicted - int(upleft));
            pred = (pa <= pb && pa <= pc) ? prev : (pb <= pc ? up : upleft);
          }
          prev = (pred - m[src++]) & 0xFF;
          D[i] = uint8_t(prev);
        }
      }
      // From offset r1, each 3-byte group gets its middle byte added to its first and last bytes.
      for (uint32_t i = r; i + 2 < L; i += 3) {
        D[i] = uint8_t(D[i] + D[i + 1]);
        D[i + 2] = uint8_t(D[i + 2] + D[i + 1]);
      }
      return;
    }
    case kAudio: {
      wr32(kGlobalAddr + 0x20, L);
      if (L >= kGlobalAddr / 2) return;
      uint32_t c = r_[0], src = 0;
      // Each of the r0 interleaved channels predicts from the previous byte and three weighted
      // past deltas (shifted right by 3), and the output is the prediction minus the input. sums
      // track the error each coefficient change would give.
      for (uint32_t ch = 0; ch < c && ch < L; ++ch) {
        uint32_t prevByte = 0, sums[7] = {};
        int prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
        uint32_t n = 0;
        for (uint32_t i = ch; i < L; i += c, ++n) {
          d3 = d2;
          d2 = prevDelta - d1;
          d1 = prevDelta;
          uint32_t predicted = uint32_t((8 * int(prevByte) + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
          uint32_t s = m[src++];
          uint32_t result = (predicted - s) & 0xFF;
          m[L + i] = uint8_t(result);
          prevDelta = int8_t(uint8_t(result - prevByte));
          prevByte = result;
          int e = int(int8_t(uint8_t(s))) * 8;
          sums[0] += uint32_t(std::abs(e));
          sums[1] += uint32_t(std::abs(e - d1));
          sums[2] += uint32_t(std::abs(e + d1));
          sums[3] += uint32_t(std::abs(e - d2));
          sums[4] += uint32_t(std::abs(e + d2));
          sums[5] += uint32_t(std::abs(e - d3));
          sums[6] += uint32_t(std::abs(e + d3));
          // Every 32 samples, counting from the first, the smallest sum moves one coefficient by
          // one within -17..16, and the sums restart.
          if (n % 32 == 0) {
            int best = 0;
            for (int j = 1; j < 7; ++j)
              if (sums[j] < sums[best]) best = j;
            switch (best) {
              case 1: if (k1 >= -16) --k1; break;
              case 2: if (k1 < 16) ++k1; break;
              case 3: if (k2 >= -16) --k2; break;
              case 4: if (k2 < 16) ++k2; break;
              case 5: if (k3 >= -16) --k3; break;
              case 6: if (k3 < 16) ++k3; break;
              default: break;
            }
            std::memset(sums, 0, sizeof sums);
          }
        }
      }
      return;
    }
    case kUpcase: {
      if (L >= kGlobalAddr / 2) return;
      uint32_t src = 0, dst = L;
      while (src < L) {
        uint8_t b = m[src++];
        // Byte 2 is an escape. 2, 2 gives 2, and 2 followed by x gives x - 32, so 2, 0x61 becomes
        // 0x41. A lone 2 at the end is copied as it is.
        if (b == 2 && src < L) {
          uint8_t nb = m[src++];
          b = nb == 2 ? 2 : uint8_t(nb - 32);
        }
        m[dst++] = b;
      }
      // Output size and position go to offsets 0x1C and 0x20, where run reads them back.
      wr32(kGlobalAddr + 0x1C, dst - L);
      wr32(kGlobalAddr + 0x20, L);
      return;
    }
    default:
      return;
  }
}

}  // namespace arc
