#include "tests/device/support/PtySimHostPosix.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace simdev {
namespace {

void makeRaw(int fd) {
  termios t;
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
}

void writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      pollfd pf{fd, POLLOUT, 0};
      if (poll(&pf, 1, 100) < 0) return;
      continue;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

PtySimHost::PtySimHost(DeviceSimulator& sim, const std::string& linkPath) : sim_(sim), link_(linkPath) { start(); }

PtySimHost::~PtySimHost() { stop(); }

void PtySimHost::start() {
  char name[256];
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  makeRaw(slave_);
  fcntl(master_, F_SETFL, O_NONBLOCK);
  ::unlink(link_.c_str());
  if (symlink(name, link_.c_str()) != 0) throw std::runtime_error("symlink failed");
  stop_ = false;
  thread_ = std::thread([this] { run(); });
}

void PtySimHost::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

void PtySimHost::lose() { stop(); }

void PtySimHost::reappear() { start(); }

void PtySimHost::run() {
  uint8_t buf[512];
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    const uint32_t speed = baud.load();
    auto arrived = std::chrono::steady_clock::now();
    // A paced request has been on the wire for its own length before its last byte arrived.
    auto wire = [&](size_t bytes) {
      return std::chrono::nanoseconds(speed ? static_cast<int64_t>(bytes) * 10'000'000'000LL / speed : 0);
    };
    auto due = arrived + wire(static_cast<size_t>(n));
    for (const Chunk& c : sim_.receive(buf, static_cast<size_t>(n))) {
      if (c.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
      due += wire(c.bytes.size());
      if (speed) {
        // The reply is complete once its last byte has crossed the wire.
        std::this_thread::sleep_until(due);
      }
      writeAll(master_, c.bytes.data(), c.bytes.size());
    }
  }
}

PtyBridge::PtyBridge(const std::string& dir) {
  char a[256], b[256];
  if (openpty(&ma_, &sa_, a, nullptr, nullptr) != 0 || openpty(&mb_, &sb_, b, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  makeRaw(sa_);
  makeRaw(sb_);
  pathA = dir + "/ttyA";
  pathB = dir + "/ttyB";
  ::unlink(pathA.c_str());
  ::unlink(pathB.c_str());
  if (symlink(a, pathA.c_str()) != 0 || symlink(b, pathB.c_str()) != 0) throw std::runtime_error("symlink failed");
  fcntl(ma_, F_SETFL, O_NONBLOCK);
  fcntl(mb_, F_SETFL, O_NONBLOCK);
  thread_ = std::thread([this] {
    uint8_t buf[512];
    while (!stop_) {
      pollfd p[2] = {{ma_, POLLIN, 0}, {mb_, POLLIN, 0}};
      if (poll(p, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & POLLIN)) continue;
        ssize_t n = ::read(p[i].fd, buf, sizeof buf);
        if (n > 0) writeAll(i == 0 ? mb_ : ma_, buf, static_cast<size_t>(n));
      }
    }
  });
}

PtyBridge::~PtyBridge() {
  stop_ = true;
  thread_.join();
  for (int fd : {ma_, sa_, mb_, sb_}) ::close(fd);
}

}  // namespace simdev
