// The filter machine: standard routines, interpreted programs and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "VmAssembler.h"
#include "archive/FilterMachine.h"

using namespace arc;
using namespace arctest;

namespace {

// Runs prog over block with the registers a filter record would set.
std::vector<uint8_t> runOn(FilterMachine& vm, FilterProgram& prog, const std::vector<uint8_t>& block,
                           uint32_t r0 = 0, uint32_t r6 = 0) {
  std::memset(prog.initR, 0, sizeof prog.initR);
  prog.initR[0] = r0;
  prog.initR[3] = FilterMachine::kGlobalAddr;
  prog.initR[4] = uint32_t(block.size());
  prog.initR[6] = r6;
  prog.globalData.assign(64, 0);
  uint32_t len = uint32_t(block.size());
  std::memcpy(&prog.globalData[0x1C], &len, 4);
  vm.loadMemory(0, block.data(), block.size());
  vm.run(prog);
  return std::vector<uint8_t>(vm.memory() + prog.outPos, vm.memory() + prog.outPos + prog.outSize);
}

std::vector<uint8_t> x86ish(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng() % 4 == 0 ? 0xE8 : rng());
  // Some small positive and negative addresses after E8 bytes.
  for (size_t i = 0; i + 5 < n; i += 37) {
    v[i] = 0xE8;
    int32_t a = int32_t(rng() % 0x3000) - 0x1000;
    std::memcpy(&v[i + 1], &a, 4);
  }
  return v;
}

}  // namespace

TEST(FilterMachine, StandardRoutinesOnKnownBlocks) {
  FilterMachine vm;
  FilterProgram e8;
  FilterMachine::makeStandard(FilterMachine::kE8, e8);
  EXPECT_EQ(runOn(vm, e8, {0xE8, 0x10, 0, 0, 0}, 0, 0x1000), (std::vector<uint8_t>{0xE8, 0x0F, 0xF0, 0xFF, 0xFF}));
  EXPECT_EQ(runOn(vm, e8, {0xE8, 0x10, 0, 0}, 0, 0x1000), (std::vector<uint8_t>{0xE8, 0x10, 0, 0}));
  FilterProgram delta;
  FilterMachine::makeStandard(FilterMachine::kDelta, delta);
  EXPECT_EQ(runOn(vm, delta, {1, 2, 3, 4}, 2), (std::vector<uint8_t>{0xFF, 0xFD, 0xFD, 0xF9}));
  FilterProgram up;
  FilterMachine::makeStandard(FilterMachine::kUpcase, up);
  EXPECT_EQ(runOn(vm, up, {'a', 2, 'b', 2, 2, 'c'}), (std::vector<uint8_t>{'a', 'B', 2, 'c'}));
  // Channel counts of 0 and 2^32 - 1 stay bounded.
  for (uint32_t c : {0u, 0xFFFFFFFFu}) {
    for (auto which : {FilterMachine::kDelta, FilterMachine::kAudio}) {
      FilterProgram p;
      FilterMachine::makeStandard(which, p);
      EXPECT_EQ(runOn(vm, p, std::vector<uint8_t>(100, 7), c).size(), 100u);
    }
  }
  // RGB widths below 3 or huge.
  for (uint32_t w : {0u, 2u, 0xFFFFFFF0u}) {
    FilterProgram p;
    FilterMachine::makeStandard(FilterMachine::kRgb, p);
    EXPECT_EQ(runOn(vm, p, std::vector<uint8_t>(300, 9), w).size(), 300u);
  }
}

TEST(FilterMachine, InterpretedProgramsMatchTheBuiltInRoutines) {
  FilterMachine vm;
  std::vector<uint8_t> code = deltaProgram();
  FilterProgram interpreted, builtIn;
  FilterMachine::compile(code.data(), code.size(), interpreted);
  FilterMachine::makeStandard(FilterMachine::kDelta, builtIn);
  std::mt19937 rng(3);
  for (uint32_t channels : {1u, 2u, 3u, 4u, 7u}) {
    std::vector<uint8_t> block(999);
    for (auto& b : block) b = uint8_t(rng());
    EXPECT_EQ(runOn(vm, interpreted, block, channels), runOn(vm, builtIn, block, channels)) << channels;
  }
  code = e8Program();
  FilterMachine::compile(code.data(), code.size(), interpreted);
  FilterMachine::makeStandard(FilterMachine::kE8, builtIn);
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::vector<uint8_t> block = x86ish(2000, seed);
    std::vector<uint8_t> a = runOn(vm, interpreted, block, 0, 0x1000 * seed);
    std::vector<uint8_t> b = runOn(vm, builtIn, block, 0, 0x1000 * seed);
    EXPECT_EQ(a, b) << seed;
    EXPECT_NE(a, block);
  }
}

TEST(FilterMachine, BadProgramsAndLimits) {
  FilterMachine vm;
  std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6};
  // A wrong check byte: the program does nothing.
  std::vector<uint8_t> code = deltaProgram();
  code[0] ^= 1;
  FilterProgram p;
  FilterMachine::compile(code.data(), code.size(), p);
  EXPECT_EQ(runOn(vm, p, block, 1), block);
  // A jump far beyond the program ends the run successfully.
  VmAssembler far;
  far.op(vMov, {MB(3, 0x20), I(0)}).op(vJmp, {L(1000)}).op(vMov, {MB(3, 0x1C), I(0)});
  code = far.bytes();
  FilterMachine::compile(code.data(), code.size(), p);
  EXPECT_EQ(runOn(vm, p, block), block);
  // An endless loop stops on the budget and disables the filter.
  VmAssembler loop;
  loop.op(vInc, {R(0)}).op(vJmp, {L(0)});
  code = loop.bytes();
  FilterMachine::compile(code.data(), code.size(), p);
  EXPECT_EQ(runOn(vm, p, block), block);
  EXPECT_EQ((*p.code)[0].op, 22);  // now a return
  // Memory operands wrap inside the machine; the stack too.
  VmAssembler wild;
  wild.op(vMov, {MB(0, 0xFFFFFFF0u), I(0x12345678)})
      .op(vMov, {R(7), I(2)})
      .op(vPush, {I(1)})
      .op(vPop, {R(1)})
      .op(vDiv, {R(1), I(0)})
      .op(vMov, {R(7), I(0x40000)});
  code = wild.bytes();
  FilterMachine::compile(code.data(), code.size(), p);
  EXPECT_EQ(runOn(vm, p, block, 0xFFFF), block);
}

TEST(FilterMachine, ArithmeticFlags) {
  // cmp of the bytes 1 and 2 in byte mode sets C and S; jb and js see them.
  FilterMachine vm;
  VmAssembler a;
  a.op(vMov, {R(1), I(1)})
      .op(vCmp, {R(1), I(2)}, true)
      .op(vJb, {L(4)})
      .op(vMov, {MB(3, 0x1C), I(1)})  // 3: not reached
      .op(vJs, {L(6)})                // 4
      .op(vMov, {MB(3, 0x1C), I(2)})  // 5: not reached
      .op(vAdc, {R(2), I(0)})         // 6: R2 = 0 + 0 + C
      .op(vMov, {M(0), R(2)}, true);  // 7: block byte 0 = 1
  std::vector<uint8_t> code = a.bytes();
  FilterProgram p;
  FilterMachine::compile(code.data(), code.size(), p);
  EXPECT_EQ(runOn(vm, p, {9, 9, 9}), (std::vector<uint8_t>{1, 9, 9}));
}
