/*
 * Checks the plain calendar arithmetic and the firmware image checks, then the background workers
 * that TQMeasureTableDownload and TQFirmwareUpload start against the device simulator.
 * TransferTest opens and scans in SetUp, can hold the worker inside a chosen exchange through
 * sim.onRequest, checks that every bus command is refused while it is held, and polls a progress
 * export until its final value. FirmwareTest writes image files with a product id at a given
 * offset, and SerialFirmwareTest sets up a device whose image goes through the serial bootloader.
 * TearDown lets a held worker go and resets the library before it clears the simulator and clock
 * hooks.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "device/Firmware.h"
#include "device/Modbus.h"
#include "device/PlainCalendar.h"
#include "device/ResultCodes.h"
#include "device/WorkerRule.h"
#include "tests/device/support/DeviceFixture.h"

using namespace simdev;
using namespace tqmb;

namespace {

TEST(PlainCalendar, DaysAndRollOver) {
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
  // Worked: 1970 to 1999 is 30 years with 7 leap days, 10957 days, plus 31 for January and 29 for
  // February 2000 gives 11017.
  EXPECT_EQ(daysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(daysFromCivil(2023, 13, 1), daysFromCivil(2024, 1, 1));  // month 13
  EXPECT_EQ(daysFromCivil(2023, 0, 1), daysFromCivil(2022, 12, 1));   // month 0
  // Month 255, day 255 still yields a date rather than a failure, and it lies past 2040.
  EXPECT_EQ(daysFromCivil(2023, 255, 255) > daysFromCivil(2040, 1, 1), true);
  CivilTime t = civilFromSeconds(secondsFromCivil({2023, 3, 26, 1, 30, 0}) + 3600);
  EXPECT_EQ(t.hour, 2);  // no daylight-saving jump
  EXPECT_EQ(t.minute, 30);
  // Far beyond 32-bit seconds: 65535 intervals of 65535 s.
  CivilTime far = civilFromSeconds(secondsFromCivil({2024, 1, 1, 0, 0, 0}) + 65535LL * 65535LL);
  EXPECT_EQ(far.year, 2160);
}

TEST(FirmwareChecks, ImageRangesAndSizes) {
  // The arguments are start, end and file size; blocks are 128 bytes, as the 224 blocks of 0x7000
  // bytes below show.
  EXPECT_EQ(checkModbusImageRange(0, 0x1C000, 0x1C000), kOk);
  EXPECT_EQ(checkModbusImageRange(0x100, 0x80, 0x1000), kImageRejected);   // end below start
  // 0..200 needs two 128-byte blocks, which read up to 256, so a 200-byte file is too short while
  // a 256-byte one passes.
  EXPECT_EQ(checkModbusImageRange(0, 200, 200), kImageRejected);           // last block reads to 256
  EXPECT_EQ(checkModbusImageRange(0, 200, 256), kOk);
  EXPECT_EQ(checkModbusImageRange(0xFFFFFF80u, 0xFFFFFFFFu, 0x1000), kImageRejected);
  EXPECT_EQ(checkSerialImageSize(57), kOk);
  EXPECT_EQ(checkSerialImageSize(0x100000), kOk);           // last offset 0xFFFE8 fits
  EXPECT_EQ(checkSerialImageSize(0x100000 + 56), kImageRejected);
  uint8_t frame[4];
  // The header packs a 20-bit offset and a 4-bit type: 0x12345 with type 5 gives 0x45, 0x23, then
  // 0x51 (type in the high nibble, offset bits 16 to 19 in the low), then the last byte 0xAB as
  // given.
  putSerialHeader(frame, serialFrameHeader(0x12345, 5, 0xAB));
  EXPECT_EQ(frame[0], 0x45);
  EXPECT_EQ(frame[1], 0x23);
  EXPECT_EQ(frame[2], 0x51);
  EXPECT_EQ(frame[3], 0xAB);
}

class TransferTest : public DeviceFixture {
 protected:
  // Filled by openAndScan and passed to every export that takes a serial number.
  uint8_t sn[4];
  void SetUp() override {
    DeviceFixture::SetUp();
    openAndScan(sn);
  }
  void TearDown() override {
    // Letting the worker go first ends a hook that is waiting inside a request; the hooks are
    // cleared only after the library reset.
    releaseWorker();
    tqmb::resetLibraryForTesting();  // workers may still call the hooks
    sim.onRequest = nullptr;
    clock.onSleep = nullptr;
    DeviceFixture::TearDown();
  }

  // Byte 1 of a request frame is the function code and bytes 2 to 3 the register address: a record
  // read is function 3 at 0x2010, a block write function 16 at 0x5001.
  static bool isRecordRead(const std::vector<uint8_t>& f) { return f[1] == 3 && f[2] == 0x20 && f[3] == 0x10; }
  static bool isBlockWrite(const std::vector<uint8_t>& f) { return f[1] == 16 && f[2] == 0x50 && f[3] == 0x01; }

  // Holds the worker inside the exchange of the first request that match
  // accepts, so that it holds the port, until releaseWorker(); outlasts the
  // deadline of the calls made meanwhile, so that a call that waits fails.
  std::atomic<bool> workerInside{false}, workerRelease{false}, holdTaken{false};
  void holdWorkerAt(bool (*match)(const std::vector<uint8_t>&)) {
    sim.onRequest = [this, match](const std::vector<uint8_t>& f) {
      // The exchange on holdTaken lets only the first matching request be held; later matches go
      // straight through.
      if (!match(f) || holdTaken.exchange(true)) return;
      workerInside = true;
      // Blocking here keeps the simulator from answering, so the worker stays inside this exchange
      // with the port held.
      eventually([this] { return workerRelease.load(); }, 180);
    };
  }
  void releaseWorker() { workerRelease = true; }

  // Calls every bus command from a host thread while the held worker sits
  // inside an exchange: each must come back at once with code, log its
  // refusal with the worker's handle, and leave bus, port and files alone.
  void expectEveryBusCommandRefused(int code, const char* handleName) {
    // Nothing is called until the worker is known to be inside the held exchange.
    ASSERT_TRUE(eventually([this] { return workerInside.load(); }));
    // The rule gives the refusal code and the running worker's handle; a zero handle would leave
    // the log lines below without one.
    const WorkerRuleResult rule = applyWorkerRule();
    ASSERT_EQ(rule.code, code);
    ASSERT_NE(rule.handle, 0);
    char sn8[16], tail[64];
    // A serial number 12 34 56 78 prints as 0x12345678; the tail then reads, for example, "<code>
    // (ThreadHandleMTD=<handle>)\r\n".
    std::snprintf(sn8, sizeof sn8, "0x%02X%02X%02X%02X", sn[0], sn[1], sn[2], sn[3]);
    std::snprintf(tail, sizeof tail, "%i (%s=%i)\r\n", code, handleName, rule.handle);
    const std::string csv = path("refused.csv"), image = path("refused.bin"), id = sn8;
    uint8_t out[8] = {0};
    const uint8_t zero[2] = {0, 0};
    struct Call {
      std::function<int()> call;
      std::string logLine;  // up to the code
    };
    const Call calls[] = {
        {[&] { return TQScan(out); }, "TQScan(ouSN) return code : "},
        {[&] { return TQDockScan(out, 1); }, "TQDockScan(ouSN, inDockNum=1) return code : "},
        {[&] { return TQCheckSN(sn, out); }, "TQCheckSN(inSN=" + id + ", ouSN) return code : "},
        {[&] { return TQRegisterWrite(sn, 0x5101, zero, 2); },
         "TQRegisterWrite(inSN=" + id + ", inRegAddr=0x5101, inData=0x0000, inDataLen=2) Return code : "},
        {[&] { return TQRegisterRead(sn, 0x000D, 2, out, 4); },
         "TQRegisterRead(inSN=" + id + ", inRegAddr=0x000D, inWordNb=2, ouData, inMaxDataLen=4) Return code : "},
        {[&] { return TQEnableCharge(1); }, "TQEnableCharge(inEnable=1) return code : "},
        {[&] { return TQMeasureTableDownload(sn, csv.c_str()); },
         "TQMeasureTableDownload(inSN=" + id + ", inFileName='" + csv + "') return code : "},
        {[&] { return TQFirmwareUpload(sn, image.c_str()); },
         "TQFirmwareUpload(inSN=" + id + ", inFileName='" + image + "') return code : "},
    };
    // Snapshots of simulator requests, port opens and the DTR line: a refused call that reached
    // the bus, re-opened the port or toggled DTR would change one of them.
    const int requestsBefore = sim.requestsSeen(), opensBefore = ports.opens();
    auto line = ports.line();
    auto dtr = [&] {
      std::lock_guard<std::mutex> g(line->m);
      return line->dtr;
    };
    const int dtrBefore = dtr();
    std::vector<int> results(std::size(calls), 0);
    std::atomic<bool> done{false};
    // The calls run on their own thread so that one that blocks on the port shows up as a missed
    // deadline instead of a hung test.
    std::thread host([&] {
      for (size_t i = 0; i < std::size(calls); ++i) results[i] = calls[i].call();
      done = true;
    });
    const bool answered = eventually([&] { return done.load(); });
    if (!answered) releaseWorker();  // a call that waits for the port gets it once the worker goes on
    host.join();
    ASSERT_TRUE(answered) << "a refused call waited for the worker's exchange";
    EXPECT_EQ(sim.requestsSeen(), requestsBefore);
    EXPECT_EQ(ports.opens(), opensBefore);  // the refused write of 0x5101 re-opens nothing
    EXPECT_EQ(dtr(), dtrBefore);
    EXPECT_FALSE(std::filesystem::exists(csv));
    const std::string log = logText();
    for (size_t i = 0; i < std::size(calls); ++i) {
      SCOPED_TRACE(calls[i].logLine);
      EXPECT_EQ(results[i], code);
      // Each call's full line, code and handle included, must appear exactly once.
      EXPECT_EQ(countOf(log, calls[i].logLine + tail), 1u);
    }
    TQLog("", 0);  // the progress polls that follow would fill it
  }
  // Polls until the final value; returns every value seen. The deadline
  // is generous (a sanitizer build on a busy machine) and only fails a test.
  std::vector<int> pollToEnd(int (*poll)()) {
    // Only changes are kept, so the result is the sequence of distinct values; 0 ends a finished
    // run and a negative value is the error code it ended with.
    std::vector<int> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      int v = poll();
      if (seen.empty() || seen.back() != v) seen.push_back(v);
      if (v <= 0 || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::yield();
    }
    // The final value comes just before the thread ends; until it has
    // ended, the next start is refused.
    while (applyWorkerRule().code != 0) std::this_thread::yield();
    return seen;
  }
  // 0x2002 holds the year, 0x2003 month<<8|day, 0x2004 hour<<8|minute, 0x2005 second<<8 and 0x200D
  // the interval in seconds; 2024-02-28 23:00:00 gives 0x021C and 0x1700.
  void setStart(SimDevice& d, int y, int mo, int day, int h, int mi, int s, int interval) {
    d.regs[0x2002] = static_cast<uint16_t>(y);
    d.regs[0x2003] = static_cast<uint16_t>(mo << 8 | day);
    d.regs[0x2004] = static_cast<uint16_t>(h << 8 | mi);
    d.regs[0x2005] = static_cast<uint16_t>(s << 8);
    d.regs[0x200D] = static_cast<uint16_t>(interval);
  }
};

TEST_F(TransferTest, EmptyTableMakesNoFileAndNoWorker) {
  EXPECT_EQ(TQMeasureTableDownload(sn, path("m.csv").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(path("m.csv")));
  // With no worker started there is no result, and asking a second time gives the same answer.
  EXPECT_EQ(TQMeasureTableRemainingRecords(), kNoMeasureResult);
  EXPECT_EQ(TQMeasureTableRemainingRecords(), kNoMeasureResult);
}

TEST_F(TransferTest, SixAndFiveWordTablesMatchTheGoldenFiles) {
  struct Case {
    int words;
    std::vector<std::vector<uint16_t>> records;
    int start[7];
    const char* golden;
  };
  const Case cases[] = {
      {6,
       {{0, 0xFFFF, 0xFFFF, 3, 4, 5}, {3, 100, 200, 300, 400, 500}, {50, 0x8000, 0x8000, 0, 1, 2}},
       {2024, 2, 28, 23, 0, 0, 1800},
       "measure-6words.csv"},
      {5, {{0, 1, 2, 3, 4}, {1, 0xFFFE, 0xFFFE, 0, 7}}, {2023, 3, 26, 1, 30, 0, 3600}, "measure-5words.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    auto d = sim.device();
    d->recordWords = c.words;
    d->records = c.records;
    d->nextRecord = 1;  // reset by the download's write of 0x200C
    setStart(*d, c.start[0], c.start[1], c.start[2], c.start[3], c.start[4], c.start[5], c.start[6]);
    const std::string csv = path(c.golden);
    // The request count is taken before the download: 3 six-word records give 4 + 3 = 7 exchanges,
    // 2 five-word records 4 + 2 + 1 = 7.
    const int before = sim.requestsSeen();
    // The call returns the record count at once; the file is written by the worker and compared
    // only after pollToEnd.
    ASSERT_EQ(TQMeasureTableDownload(sn, csv.c_str()), static_cast<int>(c.records.size()));
    std::vector<int> seen = pollToEnd(TQMeasureTableRemainingRecords);
    EXPECT_EQ(seen.back(), 0);
    EXPECT_EQ(TQMeasureTableRemainingRecords(), kNoMeasureResult);
    EXPECT_EQ(readFile(csv), readFile(std::string(PG_TEST_DATA_DIR) + "/device/" + c.golden));
    // 4 set-up exchanges, one per record, and one more for the 5-word probe.
    EXPECT_EQ(sim.requestsSeen() - before, 4 + static_cast<int>(c.records.size()) + (c.words == 5 ? 1 : 0));
  }
}

TEST_F(TransferTest, TimeOutMidTableKeepsTheLinesAndReportsOnce) {
  auto d = sim.device();
  d->records = {{0, 1, 1, 1, 1, 1}, {1, 2, 2, 2, 2, 2}, {2, 3, 3, 3, 3, 3}};
  setStart(*d, 2024, 1, 1, 0, 0, 0, 60);
  std::atomic<int> recordReads{0};
  sim.onRequest = [&](const std::vector<uint8_t>& f) {
    // The third record read goes unanswered, so the file keeps the first two lines and the final
    // value is kNoReply.
    if (f[1] == 3 && f[2] == 0x20 && f[3] == 0x10 && ++recordReads == 3) sim.pushFault({Fault::Silence, 0});
  };
  ASSERT_EQ(TQMeasureTableDownload(sn, path("m.csv").c_str()), 3);
  EXPECT_EQ(pollToEnd(TQMeasureTableRemainingRecords).back(), kNoReply);
  EXPECT_EQ(TQMeasureTableRemainingRecords(), kNoMeasureResult);
  // With an interval of 60, each record's time is one minute after the previous one.
  EXPECT_EQ(readFile(path("m.csv")), "2024-01-01 00:00:00;0;1;1;1;1;1\r\n2024-01-01 00:01:00;1;2;2;2;2;2\r\n");
}

#ifndef _WIN32
// /dev/full is one file for every process, and the library locks the CSV
// file it writes: test programs running side by side (another build, another
// run) take turns through a lock file of their own.
class DevFullTurn {
 public:
  DevFullTurn() {
    // Blocks until this process holds the lock file exclusively; if the file cannot be opened the
    // test goes on without a turn.
    fd_ = ::open((std::filesystem::temp_directory_path() / "pg_device_dev_full.lock").c_str(), O_RDWR | O_CREAT, 0666);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~DevFullTurn() {
    // Closing the descriptor releases the flock.
    if (fd_ >= 0) ::close(fd_);
  }
  DevFullTurn(const DevFullTurn&) = delete;
  DevFullTurn& operator=(const DevFullTurn&) = delete;

 private:
  // Negative when the lock file could not be opened.
  int fd_;
};

TEST_F(TransferTest, FailedCsvWriteEndsWithAnError) {
  auto d = sim.device();
  d->records = {{0, 1, 1, 1, 1, 1}};
  setStart(*d, 2024, 1, 1, 0, 0, 0, 60);
  DevFullTurn turn;
  // Writes to /dev/full fail for lack of space, yet the download starts, so the failure shows only
  // as the worker's final value.
  ASSERT_EQ(TQMeasureTableDownload(sn, "/dev/full"), 1);
  EXPECT_EQ(pollToEnd(TQMeasureTableRemainingRecords).back(), kFileError);
}
#endif

TEST_F(TransferTest, BusCommandsAreRefusedWhileTheWorkerRuns) {
  auto d = sim.device();
  d->records = {{0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}};
  setStart(*d, 2024, 1, 1, 0, 0, 0, 60);
  logTo("log.txt");
  holdWorkerAt(isRecordRead);
  ASSERT_EQ(TQMeasureTableDownload(sn, path("m.csv").c_str()), 2);
  expectEveryBusCommandRefused(kMeasureRunning, "ThreadHandleMTD");
  // Still 2: the worker is held inside the first record read.
  EXPECT_EQ(TQMeasureTableRemainingRecords(), 2);
  uint8_t buf[4] = {0};
  EXPECT_EQ(TQGetWordFromBuffer(1, buf), 0);  // no port lock: answers at once
  releaseWorker();
  EXPECT_EQ(pollToEnd(TQMeasureTableRemainingRecords).back(), 0);
  // Once let go, the worker writes both records as two CRLF lines.
  EXPECT_EQ(countOf(readFile(path("m.csv")), "\r\n"), 2u);
}

class FirmwareTest : public TransferTest {
 protected:
  std::string writeImage(const std::string& name, size_t size, size_t idOffset, unsigned id) {
    std::string bytes(size, '\0');
    // For example byte 300 is (2100 + 1) & 0xFF = 0x35; the i / 256 term keeps blocks from
    // repeating each other.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    // The id goes in little-endian only if both bytes fit in the file.
    if (idOffset + 2 <= size) {
      bytes[idOffset] = static_cast<char>(id & 0xFF);
      bytes[idOffset + 1] = static_cast<char>(id >> 8);
    }
    std::ofstream(path(name), std::ios::binary) << bytes;
    return bytes;
  }
};

TEST_F(FirmwareTest, ModbusBootloaderReceivesTheImageByteExact) {
  auto d = sim.device();
  d->regs[6] = 0x0101;
  d->regs[7] = 0x0000;
  const uint32_t start = 0x100, end = 0x7100;  // 224 blocks
  d->regs[0x5102] = 0;
  // Start and end are each written as two registers, the first 0 here: 0x100 to 0x7100 is 0x7000
  // bytes, 224 blocks of 128.
  d->regs[0x5103] = start;
  d->regs[0x5104] = 0;
  d->regs[0x5105] = end;
  std::string image = writeImage("fw.bin", end, 28866, 0x0101);
  const int opens = ports.opens();
  ASSERT_EQ(TQFirmwareUpload(sn, path("fw.bin").c_str()), 224);
  std::vector<int> seen = pollToEnd(TQFirmwareRemainingRecords);
  EXPECT_EQ(seen.back(), 0);
  // As seen keeps only changes, this checks the count never rises or repeats.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i], seen[i - 1]);
  EXPECT_EQ(TQFirmwareRemainingRecords(), kNoFirmwareResult);
  EXPECT_TRUE(d->inModbusBootloader);
  ASSERT_EQ(d->flash.size(), end - start);
  bool same = true;
  // Only addresses from start to end are written, each compared with the image byte at the same
  // offset.
  for (uint32_t a = start; a < end; ++a) same = same && d->flash[a] == static_cast<uint8_t>(image[a]);
  EXPECT_TRUE(same);
  EXPECT_EQ(d->crcWritten, simCrc(reinterpret_cast<const uint8_t*>(image.data()) + start, end - start));
  EXPECT_EQ(ports.opens(), opens + 2);  // re-opened before and after the blocks
}

TEST_F(FirmwareTest, DeviceWithoutImageAddressesGetsTheDefaultRange) {
  auto d = sim.device();
  d->regs[6] = 0x0777;  // no offset of its own: the default range decides
  writeImage("fw.bin", 0x1C000, 270, 0x0777);
  // 0x1C000 bytes are 114688, or 896 blocks of 128.
  ASSERT_EQ(TQFirmwareUpload(sn, path("fw.bin").c_str()), 896);
  EXPECT_EQ(pollToEnd(TQFirmwareRemainingRecords).back(), 0);
  EXPECT_EQ(d->blocksReceived, 896);
}

TEST_F(FirmwareTest, RejectedImagesLeaveTheDeviceUntouched) {
  auto d = sim.device();
  d->regs[6] = 0x0201;
  d->regs[0x5102] = 0;
  d->regs[0x5103] = 0;
  d->regs[0x5104] = 0;
  d->regs[0x5105] = 0x7100;
  struct Case {
    const char* name;
    size_t size;
    unsigned id;
    uint16_t end;
    int result;
  };
  // In the third case the range 0..0x70C0 needs 226 blocks, which read to 0x7100, past the
  // 0x70C0-byte file.
  const Case cases[] = {
      {"other product", 0x7100, 0x0301, 0x7100, kImageRejected},
      {"short file", 0x7100 - 1, 0x0201, 0x7100, kImageRejected},
      {"end not a block past start, file short", 0x7100 - 64, 0x0201, 0x7100 - 64, kImageRejected},
      {"end below start", 0x7100, 0x0201, 0x0000, kImageRejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the end-below-start case moves start, to 0x100, with end 0.
    d->regs[0x5103] = c.end == 0 ? 0x100 : 0;
    d->regs[0x5105] = c.end;
    writeImage("fw.bin", c.size, 28986, c.id);
    EXPECT_EQ(TQFirmwareUpload(sn, path("fw.bin").c_str()), c.result);
    EXPECT_FALSE(d->inModbusBootloader);
    // A rejected image starts no worker, so no result is left to poll.
    EXPECT_EQ(TQFirmwareRemainingRecords(), kNoFirmwareResult);
  }
  EXPECT_EQ(TQFirmwareUpload(sn, path("missing.bin").c_str()), kFileError);
}

TEST_F(FirmwareTest, LosingThePortMidTransferEndsTheWorker) {
  auto d = sim.device();
  d->regs[6] = 0x0777;
  writeImage("fw.bin", 0x1C000, 270, 0x0777);
  std::atomic<int> blocks{0};
  sim.onRequest = [&](const std::vector<uint8_t>& f) {
    // The line is lost during the tenth block write, so the worker ends with kPortFailure and the
    // image CRC is never written.
    if (f[1] == 16 && f[2] == 0x50 && f[3] == 0x01 && ++blocks == 10) ports.line()->lost = true;
  };
  ASSERT_EQ(TQFirmwareUpload(sn, path("fw.bin").c_str()), 896);
  EXPECT_EQ(pollToEnd(TQFirmwareRemainingRecords).back(), kPortFailure);
  EXPECT_EQ(d->crcWritten, -1);
  EXPECT_TRUE(lib().port);  // re-opened after the failure all the same
}

TEST_F(FirmwareTest, BusCommandsDuringAnUploadAreRefusedWithoutSideEffects) {
  auto d = sim.device();
  d->regs[6] = 0x0777;
  writeImage("fw.bin", 0x1C000, 270, 0x0777);
  std::atomic<int> blocks{0};
  std::atomic<int> hostResult{0};
  std::atomic<int> opensSeen{0};
  std::atomic<bool> hostDone{false}, answeredInsideBlock6{false};
  std::thread host;
  sim.onRequest = [&](const std::vector<uint8_t>& f) {
    if (!isBlockWrite(f)) return;
    int n = ++blocks;
    if (n == 5) {
      opensSeen = ports.opens();
      // The host's write starts from inside the simulator hook during block 5 and is joined only
      // after the upload ends.
      host = std::thread([&] {
        const uint8_t zero[2] = {0, 0};
        hostResult = TQRegisterWrite(sn, 0x5101, zero, 2);
        hostDone = true;
      });
    } else if (n == 6) {
      // The worker holds the port for this whole exchange; the host's call
      // must come back all the same.
      answeredInsideBlock6 = eventually([&] { return hostDone.load(); });
    }
  };
  ASSERT_EQ(TQFirmwareUpload(sn, path("fw.bin").c_str()), 896);
  EXPECT_EQ(pollToEnd(TQFirmwareRemainingRecords).back(), 0);
  if (host.joinable()) host.join();
  EXPECT_TRUE(answeredInsideBlock6.load());
  EXPECT_EQ(hostResult.load(), kFirmwareRunning);
  EXPECT_EQ(ports.opens(), opensSeen.load() + 1);  // only the worker's own re-open after the blocks
  int serialBootloaderWrites = 0;
  // Counts function-16 writes to 0x5101: the refused host write would be one had it reached the
  // bus.
  for (const auto& f : sim.requests()) serialBootloaderWrites += f[1] == 16 && f[2] == 0x51 && f[3] == 0x01;
  EXPECT_EQ(serialBootloaderWrites, 0);
  EXPECT_EQ(d->blocksReceived, 896);
}

TEST_F(FirmwareTest, EveryBusCommandIsRefusedInsideAnUploadExchange) {
  auto d = sim.device();
  d->regs[6] = 0x0777;
  writeImage("fw.bin", 0x1C000, 270, 0x0777);
  logTo("log.txt");
  holdWorkerAt(isBlockWrite);
  ASSERT_EQ(TQFirmwareUpload(sn, path("fw.bin").c_str()), 896);
  expectEveryBusCommandRefused(kFirmwareRunning, "ThreadHandleFU");
  // Still 896: the worker is held inside the first block write.
  EXPECT_EQ(TQFirmwareRemainingRecords(), 896);
  releaseWorker();
  EXPECT_EQ(pollToEnd(TQFirmwareRemainingRecords).back(), 0);
  EXPECT_EQ(d->blocksReceived, 896);
}

// A call the worker rule lets through waits only for the exchange under way:
// a close asked for during block 5 lands before block 6. With the port gone
// and the worker still running, the port check answers first (-1).
TEST_F(FirmwareTest, HostCloseLandsBetweenTwoBlocksAndTheNoPortAnswerComesFirst) {
  auto d = sim.device();
  d->regs[6] = 0x0777;
  writeImage("fw.bin", 0x1C000, 270, 0x0777);
  logTo("log.txt");
  std::atomic<int> blocks{0}, closeResult{0};
  std::atomic<bool> closeQueued{false}, inPause{false}, resume{false};
  std::thread host;
  sim.onRequest = [&](const std::vector<uint8_t>& f) {
    if (!isBlockWrite(f) || ++blocks != 5) return;
    host = std::thread([&] { closeResult = TQCloseCom(); });
    // One waiting thread on the port lock shows the close is queued behind the block-5 exchange.
    closeQueued = eventually([] { return lib().portLock.waitingThreads() == 1; });
  };
  // Sleeps of the simulated clock before block 5 pass; the first later one holds the worker in its
  // pause until resume is set.
  clock.onSleep = [&](uint32_t) {
    if (blocks.load() < 5) return;  // the pause before the blocks
    inPause = true;  // the worker's pause before it re-opens the port
    eventually([&] { return resume.load(); });
  };
  ASSERT_EQ(TQFirmwareUpload(sn, path("fw.bin").c_str()), 896);
  const bool paused = eventually([&] { return inPause.load(); });
  EXPECT_TRUE(paused);
  if (paused) {
    // The worker is still running, yet the port calls below answer kNoPort instead of the refusal
    // code.
    EXPECT_EQ(applyWorkerRule().code, kFirmwareRunning);
    uint8_t out[4];
    EXPECT_EQ(TQRegisterRead(sn, 0x000D, 2, out, 4), kNoPort);
    EXPECT_EQ(TQEnableCharge(1), kNoPort);
    const std::string log = logText();
    EXPECT_EQ(countOf(log, "TQRegisterRead(inSN=0x12345678, inRegAddr=0x000D, inWordNb=2, ouData, inMaxDataLen=4)  "
                           "return code : -1\r\n"),
              1u);
    EXPECT_EQ(countOf(log, "TQEnableCharge(inEnable=1) return code : -1\r\n"), 1u);
  }
  resume = true;
  TQLog("", 0);
  // The close landed between blocks 5 and 6, so the worker ends with kNoPort after five blocks.
  EXPECT_EQ(pollToEnd(TQFirmwareRemainingRecords).back(), kNoPort);
  if (host.joinable()) host.join();
  EXPECT_TRUE(closeQueued.load());
  EXPECT_EQ(closeResult.load(), 1);
  EXPECT_EQ(d->blocksReceived, 5);
  EXPECT_TRUE(lib().port);  // the worker re-opens it all the same
}

class SerialFirmwareTest : public FirmwareTest {
 protected:
  std::shared_ptr<SimDevice> d;
  void SetUp() override {
    FirmwareTest::SetUp();
    d = sim.device();
    // 0x0A0B is the id the images carry at offset 120000; 0x00AB in 0x700C appears as the last
    // header byte of every frame checked below.
    d->regs[6] = 0x0A0B;
    d->regs[7] = 0x0200;  // SigFox variant
    d->regs[0x700C] = 0x00AB;
  }
};

TEST_F(SerialFirmwareTest, ImageArrivesThroughTheSerialBootloader) {
  // 120059 bytes need (120059 + 55) / 56 = 2144 frames of 56; the last carries 51 bytes and 5 zero
  // bytes of padding.
  const size_t size = 120000 + 2 + 57;  // the last payload is padded
  std::string image = writeImage("fw.bin", size, 120000, 0x0A0B);
  // The simulator ignores the first three sync attempts, which the log shows as cpt: 3.
  d->serialIgnoreSyncs = 3;
  const int blocks = static_cast<int>((size + 55) / 56);
  logTo("log.txt", 1 << 30);  // the progress polls alone would fill a small log
  ASSERT_EQ(TQFirmwareUpload(sn, path("fw.bin").c_str()), blocks);
  EXPECT_EQ(pollToEnd(TQFirmwareRemainingRecords).back(), 0);
  EXPECT_TRUE(d->rebooted);
  ASSERT_GE(d->serialImage.size(), size);
  EXPECT_EQ(std::string(d->serialImage.begin(), d->serialImage.begin() + static_cast<long>(size)), image);
  for (size_t i = size; i < d->serialImage.size(); ++i) EXPECT_EQ(d->serialImage[i], 0);
  // One start frame, one per data frame and one reboot frame: the reboot header's offset is 56 ×
  // 2144 = 120064.
  ASSERT_EQ(d->serialHeaders.size(), static_cast<size_t>(blocks) + 2);
  EXPECT_EQ(d->serialHeaders.front(), serialFrameHeader(0, 0, 0xAB));
  EXPECT_EQ(d->serialHeaders[2], serialFrameHeader(56, 5, 0xAB));
  EXPECT_EQ(d->serialHeaders.back(), serialFrameHeader(56u * blocks, 7, 0xAB));
  EXPECT_EQ(ports.line()->baud, 57600u);  // restored after 115200
  std::string log = logText();
  EXPECT_NE(log.find("cpt: 3 - c: 31 / '1'"), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("Upgrade OK\r\n"), std::string::npos);
  EXPECT_NE(log.find("ACK: 32\r\n"), std::string::npos);
  EXPECT_NE(log.find("Success\r\n"), std::string::npos);
}

TEST_F(SerialFirmwareTest, FailureKeepsItsCodeThoughTheRebootIsAcknowledged) {
  writeImage("fw.bin", 120002 + 56 * 4, 120000, 0x0A0B);
  d->serialNakAtFrame = 3;
  // The upload starts with a positive count; the failure appears only as the worker's final value.
  ASSERT_GT(TQFirmwareUpload(sn, path("fw.bin").c_str()), 0);
  EXPECT_EQ(pollToEnd(TQFirmwareRemainingRecords).back(), kBadReply);
  EXPECT_TRUE(d->rebooted);
  // Reboot frame offset: two data frames acknowledged.
  EXPECT_EQ(d->serialHeaders.back(), serialFrameHeader(112, 7, 0xAB));
}

// A frame the port did not take whole ends the transfer at once: no wait
// for its acknowledgement, the reboot frame follows.
TEST_F(SerialFirmwareTest, ShortWriteEndsTheTransferWithoutWaiting) {
  writeImage("fw.bin", 120002 + 56 * 4, 120000, 0x0A0B);
  auto line = ports.line();
  {
    std::lock_guard<std::mutex> g(line->m);
    // Writes of 60 bytes are cut after the first two, which the log shows as 59 of 60 written.
    line->cutWriteSize = 60;
    line->cutWriteSkip = 2;  // the start frame and the first data frame pass
  }
  logTo("log.txt", 1 << 30);
  ASSERT_GT(TQFirmwareUpload(sn, path("fw.bin").c_str()), 0);
  EXPECT_LT(pollToEnd(TQFirmwareRemainingRecords).back(), 0);
  std::vector<std::string> after;
  {
    std::lock_guard<std::mutex> g(line->m);
    // The line's operations after the cut; a 60-byte write first means no read came before the
    // reboot frame.
    after = line->afterCut;
  }
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), "write 60");  // the reboot frame, nothing read before it
  const std::string log = logText();
  const size_t error = log.find("COM write error (59/60)");
  ASSERT_NE(error, std::string::npos);
  // The error must follow frame 2 in the log and come before the reboot.
  EXPECT_LT(log.find("FRM 2\r\n"), error);
  EXPECT_LT(error, log.find("Rebooting..."));
  EXPECT_EQ(log.find("Upgrade OK"), std::string::npos);
}

TEST_F(SerialFirmwareTest, SynchronisationTimeOut) {
  writeImage("fw.bin", 120002, 120000, 0x0A0B);
  // The device never answers a sync, so the transfer ends with kNoReply after the simulated clock
  // has run through every attempt.
  d->serialSilent = true;
  logTo("log.txt");
  const uint64_t t0 = clock.now();
  ASSERT_GT(TQFirmwareUpload(sn, path("fw.bin").c_str()), 0);
  EXPECT_EQ(pollToEnd(TQFirmwareRemainingRecords).back(), kNoReply);
  EXPECT_GE(clock.now() - t0, 201u * 100u);  // 201 attempts of 100 ms
  std::string log = logText();
  EXPECT_NE(log.find("cpt: 200 - c: 00 / '.'"), std::string::npos);
  EXPECT_NE(log.find("Synchronisation timeout"), std::string::npos);
  // The line is back at 57600 after the failure too.
  EXPECT_EQ(ports.line()->baud, 57600u);
}

TEST_F(SerialFirmwareTest, OversizedOrForeignImagesAreRefusedFirst) {
  writeImage("big.bin", 0x100000 + 120, 120000, 0x0A0B);
  // Too large for the serial limit, and in the next case a foreign id; both are refused before the
  // device enters its bootloader.
  EXPECT_EQ(TQFirmwareUpload(sn, path("big.bin").c_str()), kImageRejected);
  writeImage("other.bin", 120002, 120000, 0x0A0C);
  EXPECT_EQ(TQFirmwareUpload(sn, path("other.bin").c_str()), kImageRejected);
  EXPECT_FALSE(d->inSerialBootloader);
}

}  // namespace
