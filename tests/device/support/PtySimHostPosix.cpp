#include "tests/device/support/PtySimHostPosix.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps to an absolute instant with little overshoot: the kernel timer
// takes all but the last stretch, which is spun, so that a paced reply
// leaves when its last byte is due rather than one scheduler slack later.
void sleepUntilExact(Clock::time_point due) {
  constexpr auto kSpin = std::chrono::microseconds(80);
  const auto now = Clock::now();
  if (due - now > kSpin) {
    const auto wake = std::chrono::duration_cast<std::chrono::nanoseconds>((due - kSpin).time_since_epoch()).count();
    timespec ts{static_cast<time_t>(wake / 1'000'000'000), static_cast<long>(wake % 1'000'000'000)};
    // steady_clock is CLOCK_MONOTONIC on Linux.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
  while (Clock::now() < due) {
  }
}

// The line as the library set it up on its end of the terminal: speed and
// bits a byte (start bit, data bits, parity bit, stop bits). Speed 0 when
// unknown.
struct LineFormat {
  int64_t baud = 0;
  int64_t bitsPerByte = 10;
  std::chrono::nanoseconds wire(size_t bytes) const {
    return std::chrono::nanoseconds(baud ? static_cast<int64_t>(bytes) * bitsPerByte * 1'000'000'000LL / baud : 0);
  }
};

LineFormat lineFormat(int fd) {
  LineFormat f;
  termios t;
  if (tcgetattr(fd, &t) != 0) return f;
  int64_t baud = 0;
  switch (cfgetospeed(&t)) {
    case B1200: baud = 1200; break;
    case B2400: baud = 2400; break;
    case B4800: baud = 4800; break;
    case B9600: baud = 9600; break;
    case B19200: baud = 19200; break;
    case B38400: baud = 38400; break;
    case B57600: baud = 57600; break;
    case B115200: baud = 115200; break;
    case B230400: baud = 230400; break;
    default: return f;
  }
  int bits = 1;
  switch (t.c_cflag & CSIZE) {
    case CS5: bits += 5; break;
    case CS6: bits += 6; break;
    case CS7: bits += 7; break;
    default: bits += 8; break;
  }
  // A pseudo-terminal clears PARENB (and forces 8 data bits) on its side;
  // the port layer turns on parity checking whenever it asks for parity.
  if ((t.c_cflag & PARENB) || (t.c_iflag & INPCK)) bits += 1;
  bits += (t.c_cflag & CSTOPB) ? 2 : 1;
  f.baud = baud;
  f.bitsPerByte = bits;
  return f;
}

}  // namespace

void PtySimHost::run() {
  // Wake-ups at the instant asked for: the default timer slack of 50 us is
  // a noticeable part of a 2.6 ms exchange.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  uint8_t buf[512];
  // Each direction of the line is busy until the last byte put on it has
  // crossed: the request up to rxEnd, the replies up to txEnd.
  Clock::time_point rxEnd{}, txEnd{}, requestStart{};
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    const auto arrived = Clock::now();
    const LineFormat line = paced ? lineFormat(slave_) : LineFormat{};
    auto wire = [&](size_t bytes) { return line.wire(bytes); };
    // The library writes a frame at once; paced, its bytes take their wire
    // time from the moment the first of them arrived (or the line was free).
    if (arrived >= rxEnd) requestStart = arrived;
    rxEnd = std::max(arrived, rxEnd) + wire(static_cast<size_t>(n));
    Clock::time_point after = rxEnd;
    for (const Chunk& c : sim_.receive(buf, static_cast<size_t>(n))) {
      // A chunk starts after its pause and when the line to the host is free,
      // and is handed over once its last byte has crossed.
      const auto start = std::max(after + std::chrono::milliseconds(c.delayMs), txEnd);
      txEnd = start + wire(c.bytes.size());
      if (line.baud || c.delayMs) sleepUntilExact(txEnd);
      // Kept before the hand-over: once the library has the reply it may
      // finish, and whoever then takes the timings must find this one.
      if (recordReplies) {
        std::lock_guard<std::mutex> g(timesLock_);
        replies_.push_back({requestStart, txEnd, Clock::now()});
      }
      writeAll(master_, c.bytes.data(), c.bytes.size());
      after = txEnd;
    }
  }
}

std::vector<PtySimHost::Reply> PtySimHost::takeReplies() {
  std::vector<Reply> out;
  std::lock_guard<std::mutex> g(timesLock_);
  out.swap(replies_);
  return out;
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
