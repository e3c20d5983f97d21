/*
 * Serves the device simulator on a real COM port from one background thread. The thread reads
 * whatever bytes arrive, hands them to the simulator, and writes back each reply chunk after that
 * chunk's delay. The constructor starts the thread last, after configuring the port; the
 * destructor stops and joins the thread before closing the handle.
 */
#include "tests/device/support/ComSimHostWin32.h"

namespace simdev {

ComSimHost::ComSimHost(DeviceSimulator& sim, const std::string& port) : sim_(sim) {
  std::string path = "\\\\.\\" + port;
  h_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h_ == INVALID_HANDLE_VALUE) return;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetCommState(h_, &dcb)) {
    dcb.BaudRate = 57600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    SetCommState(h_, &dcb);
  }
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = 2;
  // Idle reads return within about 20 ms, so the loop notices stop_ soon after it is set.
  t.ReadTotalTimeoutConstant = 20;
  t.WriteTotalTimeoutConstant = 1000;
  SetCommTimeouts(h_, &t);
  thread_ = std::thread([this] { run(); });
}

ComSimHost::~ComSimHost() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
}

void ComSimHost::run() {
  using SlotFn = LONG(WINAPI*)();
  uint8_t buf[512];
  LONG lastSlot = -1;
  while (!stop_) {
    DWORD got = 0;
    if (!ReadFile(h_, buf, sizeof buf, &got, nullptr) || got == 0) continue;
    if (HMODULE ftdi = GetModuleHandleA("ftd2xx.dll")) {
      auto slot = reinterpret_cast<SlotFn>(reinterpret_cast<void*>(GetProcAddress(ftdi, "FakeFtdiSelectedSlot")));
      // Follow the pins only when they change: a later test resets the simulator.
      LONG now = slot ? slot() : -1;
      // A slot change also drops any half-received frame in the simulator.
      if (now >= 0 && now != lastSlot) sim_.selectSlot(now);
      lastSlot = now;
    }
    for (const Chunk& c : sim_.receive(buf, got)) {
      if (c.delayMs) Sleep(c.delayMs);
      DWORD put = 0;
      WriteFile(h_, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &put, nullptr);
    }
  }
}

}  // namespace simdev
