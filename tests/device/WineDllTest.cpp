// TQMB.dll as a host loads it, over a Wine COM port mapped to one end of a
// pseudo-terminal pair whose other end carries the device simulator; the
// FTDI paths run against the test double of the driver DLL.
#include <windows.h>

#include <cstring>

#include "tests/device/support/ComSimHostWin32.h"
#include "tests/device/support/DeviceFixture.h"

using namespace simdev;

namespace {

// Function pointers to the TQ exports of TQMB.dll, filled by load; only dll starts out null.
struct Api {
  HMODULE dll = nullptr;
  int(WINAPI* ListCom)(char*, int);
  int(WINAPI* InitCom)(const char*);
  int(WINAPI* CloseCom)();
  void(WINAPI* Log)(const char*, int);
  int(WINAPI* Scan)(unsigned char*);
  int(WINAPI* DockScan)(unsigned char*, int);
  int(WINAPI* GetProductInfo)(int*, int*);
  int(WINAPI* RegisterWrite)(const unsigned char*, int, const unsigned char*, int);
  int(WINAPI* RegisterRead)(const unsigned char*, int, int, unsigned char*, int);
  int(WINAPI* MeasureTableDownload)(const unsigned char*, const char*);
  int(WINAPI* MeasureTableRemainingRecords)();
  int(WINAPI* FirmwareUpload)(const unsigned char*, const char*);
  int(WINAPI* FirmwareRemainingRecords)();

  // Casts through void* because GetProcAddress returns a FARPROC, which does not convert directly
  // to the other function pointer types; a missing export fails the test with its name.
  template <typename F>
  void bind(F* slot, const char* name) {
    *slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    ASSERT_NE(*slot, nullptr) << name;
  }
  // Loads the library by name from the DLL search path and resolves the thirteen exports the tests
  // call.
  void load() {
    dll = LoadLibraryA("TQMB.dll");
    ASSERT_NE(dll, nullptr);
    bind(&ListCom, "TQListCom");
    bind(&InitCom, "TQInitCom");
    bind(&CloseCom, "TQCloseCom");
    bind(&Log, "TQLog");
    bind(&Scan, "TQScan");
    bind(&DockScan, "TQDockScan");
    bind(&GetProductInfo, "TQGetProductInfo");
    bind(&RegisterWrite, "TQRegisterWrite");
    bind(&RegisterRead, "TQRegisterRead");
    bind(&MeasureTableDownload, "TQMeasureTableDownload");
    bind(&MeasureTableRemainingRecords, "TQMeasureTableRemainingRecords");
    bind(&FirmwareUpload, "TQFirmwareUpload");
    bind(&FirmwareRemainingRecords, "TQFirmwareRemainingRecords");
  }
};

// Empty when the variable is unset or its value does not fit in 255 characters: for a buffer that
// is too small, GetEnvironmentVariableA returns the size it needs, which is at least sizeof buf.
std::string env(const char* name) {
  char buf[256];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

class WineDllTest : public ::testing::Test {
 protected:
  Api api;
  // One simulator on the far port for the whole program: closing that end
  // of the pair would end the link between the two pseudo-terminals.
  static DeviceSimulator& simulator() {
    // Allocated once and never destroyed, so it outlives every test and the host thread that keeps
    // calling it.
    static DeviceSimulator* s = new DeviceSimulator();
    return *s;
  }
  // Every fixture instance refers to the same simulator; SetUp resets it, so devices and faults
  // left by an earlier test do not carry over.
  DeviceSimulator& sim = simulator();
  std::string libPort, simPort;
  // Created by the first SetUp and kept for the whole program, so the simulator's end of the pair
  // is opened only once.
  static ComSimHost* host;
  std::filesystem::path dir;

  void SetUp() override {
    libPort = env("PG_LIB_COM");
    simPort = env("PG_SIM_COM");
    // Without a port pair the test is skipped, not failed, and SetUp returns here.
    if (libPort.empty()) GTEST_SKIP() << "no COM port pair (run through run-with-com-pair.sh)";
    // Dock COM7 and plain COM70 both lead to the library's end of the pair.
    SetEnvironmentVariableA("PG_FAKE_FTDI", ("7|ZUDA dock (4)|SER7|" + libPort + "|0;70|Other FTDI|SER70|" + libPort +
                                             "|0;9|ZUDA busy (2)|SER9|" + libPort + "|1")
                                                .c_str());
    // PG_FAKE_FTDI is set before the library loads; the fake driver rereads it on every
    // FT_CreateDeviceInfoList.
    api.load();
    // Back to one fresh device in slot 0, with slot 0 selected and no faults queued.
    sim.reset();
    if (!host) host = new ComSimHost(sim, simPort);
    // If the simulator's port could not be opened, every later test fails here too, because the
    // host is never rebuilt.
    ASSERT_TRUE(host->ok());
    // Named after the test and the process, so one test's m.csv and log.txt never overwrite
    // another's.
    dir = freshTempDir(std::string("wine_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    // Skipped by the unload test, which clears CloseCom after freeing the library itself.
    if (api.CloseCom) api.CloseCom();
    if (api.dll) FreeLibrary(api.dll);  // each test loads the library afresh
    removeTempDirUnlessFailed(dir);
  }
};

ComSimHost* WineDllTest::host = nullptr;

TEST_F(WineDllTest, PlainPortScanRegistersAndMeasureTable) {
  ASSERT_EQ(api.InitCom(libPort.c_str()), 1);
  int type = -1, docks = -1;
  // On a plain port the library reports product type 0 with one dock.
  EXPECT_EQ(api.GetProductInfo(&type, &docks), 1);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(docks, 1);
  uint8_t sn[4];
  // Scan yields the 4 serial-number bytes of the device in slot 0.
  ASSERT_EQ(api.Scan(sn), 4);
  EXPECT_EQ(std::memcmp(sn, sim.device()->sn, 4), 0);
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(api.RegisterWrite(sn, 0x40, data, 4), 4);
  uint8_t out[4] = {0};
  // Two registers from 0x40 fill the four bytes that were written.
  EXPECT_EQ(api.RegisterRead(sn, 0x40, 2, out, 4), 4);
  EXPECT_EQ(std::memcmp(out, data, 4), 0);
  sim.pushFault({Fault::BadCrc, 0});
  // The reply's CRC is spoiled once, and the library answers -3.
  EXPECT_EQ(api.RegisterRead(sn, 0x40, 2, out, 4), -3);
  sim.pushFault({Fault::Garbage, 0});
  // Noise follows this reply in the same write; the read after it shows the leftover bytes did not
  // spoil the next transaction.
  EXPECT_EQ(api.RegisterRead(sn, 0x40, 2, out, 4), 4);
  EXPECT_EQ(api.RegisterRead(sn, 0x40, 2, out, 4), 4);

  auto d = sim.device();
  // The simulator answers reads of register 0x2010 only when exactly recordWords registers are
  // asked, so the library must read five-word records.
  d->recordWords = 5;
  d->records = {{0, 1, 2, 3, 4}, {1, 0xFFFE, 0xFFFE, 0, 7}};
  // Register values read during the download; the CSV written must equal measure-5words.csv byte
  // for byte.
  d->regs[0x2002] = 2023;
  d->regs[0x2003] = 3 << 8 | 26;
  d->regs[0x2004] = 1 << 8 | 30;
  d->regs[0x200D] = 3600;
  const std::string csv = (dir / "m.csv").string();
  // 2 is the record count, which the simulator reports from register 0x2001 as records.size().
  ASSERT_EQ(api.MeasureTableDownload(sn, csv.c_str()), 2);
  int v;
  while ((v = api.MeasureTableRemainingRecords()) > 0) Sleep(5);
  // A negative value also ends the loop, and it fails here.
  EXPECT_EQ(v, 0);
  EXPECT_EQ(readFile(csv), readFile(std::string(PG_TEST_DATA_DIR) + "/device/measure-5words.csv"));
}

TEST_F(WineDllTest, FtdiDockSelectionAndComNumberMatching) {
  char list[256];
  // The result counts the terminating null, so it is one more than the text's length.
  int n = api.ListCom(list, sizeof list);
  std::string text(list);
  EXPECT_EQ(n, static_cast<int>(text.size()) + 1);
  EXPECT_NE(text.find("COM7=ZUDA dock (4)\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("COM70=Other FTDI\r\n"), std::string::npos);
  EXPECT_EQ(text.find("COM9="), std::string::npos);  // open in another process

  // COM7 is the dock, never the device on COM70.
  ASSERT_EQ(api.InitCom("COM7"), 1);
  int type = -1, docks = -1;
  EXPECT_EQ(api.GetProductInfo(&type, &docks), 1);
  // COM7's PG_FAKE_FTDI entry reads "ZUDA dock (4)"; the library reports type 1 with 4 docks.
  EXPECT_EQ(type, 1);
  EXPECT_EQ(docks, 4);
  auto slot2 = std::make_shared<SimDevice>();
  std::memcpy(slot2->sn, "\x0A\x0B\x0C\x0D", 4);
  sim.setDevice(2, slot2);
  uint8_t sn[4];
  // Dock 5 is refused with -18; the product reported 4 docks.
  EXPECT_EQ(api.DockScan(sn, 5), -18);
  // Dock 3 reaches the device in simulator slot 2, through the slot the fake driver's bit mode
  // selected, and gives it address 3.
  ASSERT_EQ(api.DockScan(sn, 3), 4);
  EXPECT_EQ(std::memcmp(sn, slot2->sn, 4), 0);
  EXPECT_EQ(slot2->address, 3);

  // InitCom again, now on COM70, whose entry is not a dock, reports a plain port.
  ASSERT_EQ(api.InitCom("COM70"), 1);
  EXPECT_EQ(api.GetProductInfo(&type, &docks), 1);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(docks, 1);
}

TEST_F(WineDllTest, FirmwareThroughBothBootloaders) {
  api.Log((dir / "log.txt").string().c_str(), 1 << 30);
  ASSERT_EQ(api.InitCom(libPort.c_str()), 1);
  uint8_t sn[4];
  ASSERT_EQ(api.Scan(sn), 4);
  auto d = sim.device();
  // variantWord goes to register 7, size is the image length, and idAt is where two 0x01 bytes are
  // placed.
  struct Case {
    unsigned variantWord;
    size_t size, idAt;
  };
  // The first case is checked against the Modbus bootloader's flash, the second against the serial
  // bootloader's image.
  for (const Case& c : {Case{0x0000, 0x7100, 28866}, Case{0x0200, 120002 + 57, 120000}}) {
    SCOPED_TRACE(c.variantWord);
    // Set anew for each case, because both cases use the same device.
    d->regs[6] = 0x0101;
    d->regs[7] = static_cast<uint16_t>(c.variantWord);
    d->regs[0x5102] = 0;
    d->regs[0x5103] = 0x80;
    d->regs[0x5104] = 0;
    d->regs[0x5105] = 0x7100;
    d->regs[0x700C] = 0x42;
    std::string image(c.size, '\0');
    for (size_t i = 0; i < c.size; ++i) image[i] = static_cast<char>(i * 13 + 5);
    image[c.idAt] = 0x01;
    image[c.idAt + 1] = 0x01;
    const std::string file = (dir / "fw.bin").string();
    std::ofstream(file, std::ios::binary) << image;
    // Returns a positive block count; the transfer then goes on in a worker that is polled below.
    int blocks = api.FirmwareUpload(sn, file.c_str());
    ASSERT_GT(blocks, 0);
    int v;
    while ((v = api.FirmwareRemainingRecords()) > 0) Sleep(10);
    EXPECT_EQ(v, 0);
    if (c.variantWord == 0) {
      // The CRC covers 0x80 up to 0x7100, the values held by registers 0x5103 and 0x5105.
      EXPECT_EQ(d->crcWritten, simCrc(reinterpret_cast<const uint8_t*>(image.data()) + 0x80, 0x7100 - 0x80));
      // flash has one map entry per address written, so its size must equal the range length.
      bool same = d->flash.size() == 0x7100 - 0x80;
      for (uint32_t a = 0x80; a < 0x7100 && same; ++a) same = d->flash[a] == static_cast<uint8_t>(image[a]);
      EXPECT_TRUE(same);
    } else {
      EXPECT_TRUE(d->rebooted);
      // serialImage grows in 56-byte steps and may be longer, so only its first size bytes are
      // compared.
      EXPECT_EQ(std::string(d->serialImage.begin(), d->serialImage.begin() + static_cast<long>(c.size)), image);
    }
    while (api.FirmwareUpload(sn, "") == -111) Sleep(5);  // wait for the worker's end
  }
}

TEST_F(WineDllTest, UnloadingWhileAWorkerRunsWaitsForTheWorker) {
  ASSERT_EQ(api.InitCom(libPort.c_str()), 1);
  uint8_t sn[4];
  ASSERT_EQ(api.Scan(sn), 4);
  auto d = sim.device();
  d->records = {{0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}};
  // Manual-reset events stay set, so a wait that comes late still returns at once.
  HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Runs on the host thread: blocking there holds back the reply to a record read (function 3 at
  // register 0x2010) for up to 5 seconds.
  sim.onRequest = [&](const std::vector<uint8_t>& f) {
    if (f[1] == 3 && f[2] == 0x20 && f[3] == 0x10) {
      SetEvent(reached);
      WaitForSingleObject(gate, 5000);
    }
  };
  ASSERT_EQ(api.MeasureTableDownload(sn, (dir / "m.csv").string().c_str()), 2);
  ASSERT_EQ(WaitForSingleObject(reached, 5000), WAIT_OBJECT_0);
  // The host lets go of the library while its worker waits for a reply.
  FreeLibrary(api.dll);
  // Cleared so TearDown neither frees the library a second time nor calls into a library that may
  // be gone.
  api.dll = nullptr;
  api.CloseCom = nullptr;
  EXPECT_NE(GetModuleHandleA("TQMB.dll"), nullptr);  // the worker keeps it loaded
  // Releases the held reply, so the worker can finish.
  SetEvent(gate);
  bool unloaded = false;
  // Polls for about 10 seconds at most.
  for (int i = 0; i < 1000 && !unloaded; ++i) {
    unloaded = GetModuleHandleA("TQMB.dll") == nullptr;
    Sleep(10);
  }
  EXPECT_TRUE(unloaded);  // and lets go of it once it has ended
  // reset keeps onRequest, so it is cleared here, before the events it uses are closed and its
  // captured locals go out of scope.
  sim.onRequest = nullptr;
  CloseHandle(gate);
  CloseHandle(reached);
}

}  // namespace
