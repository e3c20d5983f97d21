// Time per Modbus transaction over a pseudo-terminal with a simulator that
// answers at once (the library's own cost), and against a wire-time model
// with the simulator pacing the line at 57600 and 115200 baud: transactions,
// measure records and firmware blocks. "ratio" is measured / wire time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/Exports.h"
#include "device/Library.h"
#include "tests/device/support/PtySimHostPosix.h"

using namespace simdev;

namespace {

double wireSeconds(double bytes, double baud) { return bytes * 10.0 / baud; }

struct Rig {
  DeviceSimulator sim;
  std::filesystem::path dir;
  std::unique_ptr<PtySimHost> host;
  uint8_t sn[4];
  explicit Rig(uint32_t baud) {
    tqmb::resetLibraryForTesting();
    dir = std::filesystem::temp_directory_path() / "pg_device_bench";
    std::filesystem::create_directories(dir);
    host = std::make_unique<PtySimHost>(sim, (dir / "ttySIM").string());
    host->baud = baud;
    TQInitCom(host->path().c_str());
    TQScan(sn);
  }
  ~Rig() {
    host.reset();
    tqmb::resetLibraryForTesting();
  }
};

void BM_TransactionZeroLatency(benchmark::State& state) {
  Rig rig(0);
  uint8_t out[2];
  for (auto _ : state) {
    if (TQRegisterRead(rig.sn, 0x10, 1, out, 2) != 2) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_TransactionZeroLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_TransactionPaced(benchmark::State& state) {
  const double baud = static_cast<double>(state.range(0));
  Rig rig(static_cast<uint32_t>(state.range(0)));
  uint8_t out[2];
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (TQRegisterRead(rig.sn, 0x10, 1, out, 2) != 2) state.SkipWithError("read failed");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // 8-byte request, 7-byte reply.
  const double wire = wireSeconds(15, baud);
  state.counters["wire_us"] = wire * 1e6;
  state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / wire;
}
BENCHMARK(BM_TransactionPaced)->Arg(57600)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MeasureRecordsPaced(benchmark::State& state) {
  const double baud = 57600;
  const int records = 200;
  Rig rig(57600);
  auto d = rig.sim.device();
  for (int i = 0; i < records; ++i) d->records.push_back({static_cast<uint16_t>(i), 1, 2, 3, 4, 5});
  const std::string csv = (rig.dir / "m.csv").string();
  double seconds = 0;
  for (auto _ : state) {
    if (TQMeasureTableDownload(rig.sn, csv.c_str()) != records) state.SkipWithError("start failed");
    auto t0 = std::chrono::steady_clock::now();
    while (TQMeasureTableRemainingRecords() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    while (tqmb::lib().measure.thread && tqmb::lib().measure.thread->running()) std::this_thread::yield();
  }
  // Per record: 8-byte request, 5 + 12-byte reply (the first record also probes once).
  const double wire = wireSeconds(25, baud);
  const double perRecord = seconds / (static_cast<double>(state.iterations()) * records);
  state.counters["records_per_s"] = 1.0 / perRecord;
  state.counters["wire_records_per_s"] = 1.0 / wire;
  state.counters["ratio"] = perRecord / wire;
}
BENCHMARK(BM_MeasureRecordsPaced)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FirmwareBlocksPaced(benchmark::State& state) {
  const bool serial = state.range(0) != 0;
  const double baud = serial ? 115200 : 57600;
  Rig rig(static_cast<uint32_t>(baud));
  auto d = rig.sim.device();
  const int blocks = serial ? 400 : 200;
  size_t size;
  size_t idAt;
  if (serial) {
    d->regs[6] = 0x0A0B;
    d->regs[7] = 0x0200;
    d->regs[0x700C] = 0xAB;
    size = 56 * blocks;
    idAt = 120000;
    size = std::max<size_t>(size, 120002);
  } else {
    d->regs[6] = 0x0101;
    d->regs[0x5102] = 0;
    d->regs[0x5103] = 0;
    d->regs[0x5104] = 0;
    d->regs[0x5105] = static_cast<uint16_t>(128 * blocks);
    size = 128 * blocks;
    idAt = 28866;
    size = std::max<size_t>(size, 28868);
  }
  std::string image(size, '\x11');
  image[idAt] = static_cast<char>(d->regs[6] & 0xFF);
  image[idAt + 1] = static_cast<char>(d->regs[6] >> 8);
  const std::string file = (rig.dir / "fw.bin").string();
  std::ofstream(file, std::ios::binary) << image;
  double seconds = 0;
  int sent = 0;
  for (auto _ : state) {
    d->inSerialBootloader = false;
    d->serialHeaders.clear();
    int count = TQFirmwareUpload(rig.sn, file.c_str());
    if (count <= 1) {
      state.SkipWithError("start failed");
      break;
    }
    // From the first block to the start of the last one: count - 1 blocks.
    while (TQFirmwareRemainingRecords() == count + 1) {
    }
    int v;
    while ((v = TQFirmwareRemainingRecords()) != count) std::this_thread::yield();
    auto t0 = std::chrono::steady_clock::now();
    while ((v = TQFirmwareRemainingRecords()) > 1) std::this_thread::sleep_for(std::chrono::microseconds(100));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sent += count - 1;
    while (TQFirmwareRemainingRecords() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (tqmb::lib().firmware.thread && tqmb::lib().firmware.thread->running()) std::this_thread::yield();
  }
  // Modbus: request 2 + 5 + 132 + 2 bytes, reply 8. Serial: 60-byte frame, 1-byte acknowledgement.
  const double wire = serial ? wireSeconds(61, baud) : wireSeconds(149, baud);
  const double perBlock = seconds / sent;
  state.counters["blocks_per_s"] = 1.0 / perBlock;
  state.counters["wire_blocks_per_s"] = 1.0 / wire;
  state.counters["ratio"] = perBlock / wire;
}
BENCHMARK(BM_FirmwareBlocksPaced)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
