// The library against the device simulator over a pseudo-terminal.
//
// Zero latency: the simulator answers at once, so the time per transaction
// is the library's own (plus two pseudo-terminal hand-overs).
//
// Paced: the simulator holds each reply until a wire at the speed and byte
// format the library set up would have carried the request and the reply.
// "ratio" is the measured time over the wire-time model of the same run,
// "ratio_median" the median exchange over the model of one exchange. The
// model counts, at 10 bit times a byte (start bit, 8 data bits, no parity,
// one stop bit):
//   - every request and reply frame of the run, whole (address, function,
//     data, CRC);
//   - the pauses the library must make: after each serial bootloader
//     acknowledgement a 1 ms read for further acknowledgement bytes, and on
//     the Modbus bootloader path the 1000 ms waits before each re-open of
//     the port (before the first block and after the image CRC);
//   - no inter-frame silence and no device turnaround (the library waits for
//     the reply, not for a silent interval, and the simulator answers at
//     once).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/Exports.h"
#include "device/Library.h"
#include "tests/device/support/PtySimHostPosix.h"

using namespace simdev;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBusBaud = 57600;
constexpr double kSerialBootloaderBaud = 115200;
constexpr double kAckTailSeconds = 0.001;   // read for further acknowledgement bytes
constexpr double kReopenWaitSeconds = 1.0;  // before re-opening the port
// How often the host asks for progress: often enough to see the end within
// a fraction of a per mille, seldom enough not to compete with the worker.
constexpr auto kProgressPoll = std::chrono::milliseconds(1);
// Frames in bytes: a read of w registers, a write of w registers.
constexpr double readFrames(int words) { return 8 + (5 + 2 * words); }
constexpr double writeFrames(int words) { return (9 + 2 * words) + 8; }

double wire(double bytes, double baud) { return bytes * 10.0 / baud; }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Timing of the exchanges whose replies are [first, last): the spacing of
// consecutive replies (one exchange each), how long the library took from
// being handed a reply to its next request reaching the simulator (two
// pseudo-terminal hand-overs included; for the serial bootloader also its
// 1 ms read after each acknowledgement), and how late after the wire time
// the simulator began to hand replies over.
struct Exchanges {
  std::vector<double> each, turnaround, late;
  void add(const std::vector<PtySimHost::Reply>& r, size_t first, size_t last) {
    for (size_t i = first; i < last && i < r.size(); ++i) {
      late.push_back(seconds(r[i].handedOver - r[i].due));
      if (i == first) continue;
      each.push_back(seconds(r[i].handedOver - r[i - 1].handedOver));
      turnaround.push_back(seconds(r[i].requestArrived - r[i - 1].handedOver));
    }
  }
};

void unexpected(benchmark::State& state, size_t replies, int expected) {
  state.SkipWithError(("unexpected exchanges: " + std::to_string(replies) + " replies, expected " +
                       std::to_string(expected))
                          .c_str());
}

struct Rig {
  DeviceSimulator sim;
  std::filesystem::path dir;
  std::unique_ptr<PtySimHost> host;
  uint8_t sn[4];
  explicit Rig(bool paced) {
    tqmb::resetLibraryForTesting();
    // One folder per process: two benchmark runs must not take over each
    // other's terminal link when the library re-opens the port by name.
    dir = std::filesystem::temp_directory_path() / ("pg_device_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    host = std::make_unique<PtySimHost>(sim, (dir / "ttySIM").string());
    host->paced = paced;
    TQInitCom(host->path().c_str());
    TQScan(sn);
  }
  ~Rig() {
    host.reset();
    tqmb::resetLibraryForTesting();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void report(benchmark::State& state, const Exchanges& x, double total, double count, double modelEach,
            double modelTotal) {
  state.counters["wire_us"] = modelEach * 1e6;
  state.counters["median_us"] = median(x.each) * 1e6;
  state.counters["turnaround_us"] = median(x.turnaround) * 1e6;
  state.counters["late_us"] = median(x.late) * 1e6;
  state.counters["ratio"] = total / modelTotal;
  state.counters["ratio_median"] = median(x.each) / modelEach;
  state.counters["per_s"] = count / total;
  state.counters["wire_per_s"] = count / modelTotal;
}

void BM_TransactionZeroLatency(benchmark::State& state) {
  Rig rig(false);
  uint8_t out[2];
  std::vector<double> each;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (TQRegisterRead(rig.sn, 0x10, 1, out, 2) != 2) state.SkipWithError("read failed");
    each.push_back(seconds(Clock::now() - t0));
  }
  state.counters["median_us"] = median(each) * 1e6;
}
BENCHMARK(BM_TransactionZeroLatency)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(3);

// One register read at 57600 baud.
void BM_TransactionPaced(benchmark::State& state) {
  Rig rig(true);
  uint8_t out[2];
  rig.host->recordReplies = true;
  const auto start = Clock::now();
  for (auto _ : state) {
    if (TQRegisterRead(rig.sn, 0x10, 1, out, 2) != 2) state.SkipWithError("read failed");
  }
  const double total = seconds(Clock::now() - start);
  rig.host->recordReplies = false;
  auto replies = rig.host->takeReplies();
  Exchanges x;
  x.add(replies, 0, replies.size());
  const double model = wire(readFrames(1), kBusBaud);
  const double n = static_cast<double>(state.iterations());
  report(state, x, total, n, model, model * n);
}
BENCHMARK(BM_TransactionPaced)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(3);

// A download of 6-word records at 57600 baud, from the call that starts it
// to the final result.
void BM_MeasureRecordsPaced(benchmark::State& state) {
  const int records = 200;
  Rig rig(true);
  auto d = rig.sim.device();
  for (int i = 0; i < records; ++i) d->records.push_back({static_cast<uint16_t>(i), 1, 2, 3, 4, 5});
  const std::string csv = (rig.dir / "m.csv").string();
  double total = 0;
  Exchanges x;
  for (auto _ : state) {
    rig.host->recordReplies = true;
    const auto t0 = Clock::now();
    if (TQMeasureTableDownload(rig.sn, csv.c_str()) != records) state.SkipWithError("start failed");
    int v;
    while ((v = TQMeasureTableRemainingRecords()) > 0) std::this_thread::sleep_for(kProgressPoll);
    total += seconds(Clock::now() - t0);
    rig.host->recordReplies = false;
    // Four set-up exchanges, then the records.
    auto replies = rig.host->takeReplies();
    if (v != 0) state.SkipWithError("download failed");
    if (replies.size() != 4 + records) unexpected(state, replies.size(), 4 + records);
    x.add(replies, 4, replies.size());
    while (tqmb::lib().measure.thread && tqmb::lib().measure.thread->running()) std::this_thread::yield();
  }
  const double n = static_cast<double>(state.iterations());
  // Count, start time and interval reads, the write that rewinds the table, the records.
  const double setupWire = wire(readFrames(1) + readFrames(4) + readFrames(1) + writeFrames(1), kBusBaud);
  const double perRecord = wire(readFrames(6), kBusBaud);
  report(state, x, total, n * records, perRecord, n * (setupWire + records * perRecord));
}
BENCHMARK(BM_MeasureRecordsPaced)->Iterations(2)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A whole upload, from the call that starts it to the final result: Modbus
// bootloader (argument 0) at 57600 baud, serial bootloader (1) at 115200.
void BM_FirmwareBlocksPaced(benchmark::State& state) {
  const bool serial = state.range(0) != 0;
  Rig rig(true);
  auto d = rig.sim.device();
  size_t size;
  size_t idAt;
  if (serial) {
    d->regs[6] = 0x0A0B;
    d->regs[7] = 0x0200;
    d->regs[0x700C] = 0xAB;
    idAt = 120000;
    size = idAt + 2;  // the image must reach its id: 2143 frames
  } else {
    const int blocks = 100;
    d->regs[6] = 0x0101;
    d->regs[0x5102] = 0;
    d->regs[0x5103] = 0;
    d->regs[0x5104] = 0;
    d->regs[0x5105] = static_cast<uint16_t>(128 * blocks);
    idAt = 28866;
    size = std::max<size_t>(128 * blocks, idAt + 2);
  }
  std::string image(size, '\x11');
  image[idAt] = static_cast<char>(d->regs[6] & 0xFF);
  image[idAt + 1] = static_cast<char>(d->regs[6] >> 8);
  const std::string file = (rig.dir / "fw.bin").string();
  std::ofstream(file, std::ios::binary) << image;
  double total = 0;
  double modelTotal = 0;
  double blocks = 0;
  Exchanges x;
  for (auto _ : state) {
    d->inSerialBootloader = false;
    d->serialHeaders.clear();
    rig.host->recordReplies = true;
    const auto t0 = Clock::now();
    const int count = TQFirmwareUpload(rig.sn, file.c_str());
    if (count <= 1) {
      state.SkipWithError("start failed");
      break;
    }
    int v;
    while ((v = TQFirmwareRemainingRecords()) > 0) std::this_thread::sleep_for(kProgressPoll);
    total += seconds(Clock::now() - t0);
    rig.host->recordReplies = false;
    auto replies = rig.host->takeReplies();
    if (v != 0) state.SkipWithError("upload failed");
    blocks += count;
    if (serial) {
      // Three set-up exchanges, synchronisation, start frame, the data frames, reboot.
      if (replies.size() != static_cast<size_t>(count) + 6) unexpected(state, replies.size(), count + 6);
      x.add(replies, 5, 5 + static_cast<size_t>(count));
      modelTotal += wire(readFrames(2) + readFrames(1) + writeFrames(1), kBusBaud) +
                    wire(2 + 61.0 * (count + 2), kSerialBootloaderBaud) + kAckTailSeconds * (count + 3);
    } else {
      // Three set-up exchanges, the blocks, then the image CRC.
      if (replies.size() != static_cast<size_t>(count) + 4) unexpected(state, replies.size(), count + 4);
      x.add(replies, 3, 3 + static_cast<size_t>(count));
      modelTotal += wire(readFrames(2) + readFrames(4) + writeFrames(1) + count * writeFrames(66) + writeFrames(1),
                         kBusBaud) +
                    2 * kReopenWaitSeconds;
    }
    while (tqmb::lib().firmware.thread && tqmb::lib().firmware.thread->running()) std::this_thread::yield();
  }
  const double perBlock =
      serial ? wire(61, kSerialBootloaderBaud) + kAckTailSeconds : wire(writeFrames(66), kBusBaud);
  report(state, x, total, blocks, perBlock, modelTotal);
}
BENCHMARK(BM_FirmwareBlocksPaced)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
