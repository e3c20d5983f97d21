// Host threads calling exports while the port is lost and re-opened and a
// download runs: run under ThreadSanitizer to check the locking.
#include <atomic>
#include <thread>
#include <vector>

#include "device/ResultCodes.h"
#include "tests/device/support/DeviceFixture.h"

using namespace simdev;

namespace {

// Adds nothing to DeviceFixture, which supplies the simulator, the port lines, the log and
// openAndScan used below.
class StressTest : public DeviceFixture {};

TEST_F(StressTest, ExportsFromManyThreadsWhileThePortComesAndGoes) {
  uint8_t sn[4];
  openAndScan(sn);
  logTo("log.txt");
  auto d = sim.device();
  // With 200 records each download runs many record exchanges, so the worker holds the port for
  // long stretches while the other threads call in.
  for (int i = 0; i < 200; ++i) d->records.push_back({static_cast<uint16_t>(i), 1, 2, 3, 4, 5});
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  std::atomic<int> unexpected{0};
  // Counts any result outside the listed codes instead of asserting in the threads; the total is
  // checked once after all threads are joined.
  auto allowed = [&](int r, std::initializer_list<int> ok) {
    for (int o : ok)
      if (r == o) return;
    ++unexpected;
  };
  threads.emplace_back([&] {
    for (int i = 0; i < 200 && !stop; ++i) {
      uint8_t out[4];
      int r = TQRegisterRead(sn, 0x0D, 2, out, 4);
      allowed(r, {4, tqmb::kNoPort, tqmb::kPortFailure, tqmb::kMeasureRunning, tqmb::kNoReply});
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 200 && !stop; ++i) {
      int type, docks;
      // The remaining-records result is ignored, since it can be a count or any code depending on
      // how far the download got.
      allowed(TQGetProductInfo(&type, &docks), {1, tqmb::kNoPort, tqmb::kPortFailure});
      TQMeasureTableRemainingRecords();
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 50 && !stop; ++i) {
      // Marking the simulated line lost under its mutex makes the next exchange fail, and
      // TQInitCom then opens the port again by name.
      if (auto line = ports.line()) {
        std::lock_guard<std::mutex> g(line->m);
        line->lost = true;
      }
      TQInitCom("COM3");
      // 200 is the record count of a started download.
      allowed(TQMeasureTableDownload(sn, path("m.csv").c_str()),
              {200, tqmb::kNoPort, tqmb::kPortFailure, tqmb::kMeasureRunning, tqmb::kNoReply, tqmb::kFileError});
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
