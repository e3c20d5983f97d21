// Fuzzes the filter machine: the input is a 2-byte little-endian code length,
// the program code, one byte choosing a register set-up, then the block.
// Programs are prepared and run as a filter record would have them run. The
// corpus holds the delta and E8 programs of tests/archive/VmAssembler.h.
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/FilterMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  size_t codeLen = size_t(data[0] | data[1] << 8);
  if (codeLen > size - 3) codeLen = size - 3;
  const uint8_t* code = data + 2;
  uint8_t setup = data[2 + codeLen];
  const uint8_t* block = data + 3 + codeLen;
  size_t blockLen = size - 3 - codeLen;

  static arc::FilterMachine vm;
  arc::FilterProgram prog;
  arc::FilterMachine::compile(code, codeLen, prog);
  for (int pass = 0; pass < 2; ++pass) {  // the second run sees the first's saved state
    std::memset(prog.initR, 0, sizeof prog.initR);
    prog.initR[0] = setup & 0x80 ? 0xFFFFFFFFu : setup & 7;
    prog.initR[1] = setup >> 3;
    prog.initR[3] = arc::FilterMachine::kGlobalAddr;
    prog.initR[4] = uint32_t(blockLen);
    prog.globalData.resize(64 + (setup & 0x40 ? 100 : 0), 0);
    uint32_t len = uint32_t(blockLen);
    std::memcpy(&prog.globalData[0x1C], &len, 4);
    vm.loadMemory(0, block, blockLen);
    vm.run(prog);
    if (prog.outSize) {
      volatile uint8_t sink = vm.memory()[prog.outPos + prog.outSize - 1];
      (void)sink;
    }
  }
  // The built-in routines on the same block.
  for (uint32_t which = arc::FilterMachine::kE8; which <= arc::FilterMachine::kUpcase; ++which) {
    arc::FilterProgram std;
    arc::FilterMachine::makeStandard(arc::FilterMachine::Standard(which), std);
    std.initR[0] = prog.initR[0];
    std.initR[1] = prog.initR[1];
    std.initR[4] = uint32_t(blockLen);
    std.globalData.assign(64, 0);
    vm.loadMemory(0, block, blockLen);
    vm.run(std);
  }
  return 0;
}
