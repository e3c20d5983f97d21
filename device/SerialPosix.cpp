// Serial ports of a POSIX system through termios. Adapters of the device
// and FTDI adapters are found through sysfs; dock slot selection needs the
// FTDI driver and is not available here (every port answers it with 1).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "device/Log.h"
#include "device/PortBackend.h"

namespace tqmb {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the port until the deadline, to the nanosecond: a time-out of
// 1 ms waits 1 ms, never 0 or 2 as whole-millisecond arithmetic would.
// The poll result, or 0 once the deadline has passed.
int pollUntil(int fd, short events, Clock::time_point deadline, short* revents) {
  // The time left is measured in nanoseconds and passed to ppoll as a timespec, so no millisecond
  // rounding occurs.
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  pollfd p{fd, events, 0};
  timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
  int r = ppoll(&p, 1, &ts, nullptr);
  *revents = p.revents;
  return r;
}

// A rate not listed here opens at 57600.
speed_t speedOf(uint32_t baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B57600;
  }
}

// Owns the descriptor and closes it on destruction.
class PosixPort final : public PortIo {
 public:
  explicit PosixPort(int fd) : fd_(fd) {}
  ~PosixPort() override { ::close(fd_); }

  // Raw mode with VMIN and VTIME 0 makes read return at once; all waiting is done by ppoll in read
  // and write. Hardware flow control is on only for rts 'H'.
  bool configure(const PortSettings& s) override {
    termios t;
    if (tcgetattr(fd_, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
      case 5: t.c_cflag |= CS5; break;
      case 6: t.c_cflag |= CS6; break;
      case 7: t.c_cflag |= CS7; break;
      default: t.c_cflag |= CS8; break;
    }
    if (s.parity == 'E' || s.parity == 'O') {
      t.c_cflag |= PARENB;
      if (s.parity == 'O') t.c_cflag |= PARODD;
      t.c_iflag |= INPCK;
    }
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    if (s.rts == 'H') t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speedOf(s.baudRate));
    cfsetospeed(&t, speedOf(s.baudRate));
    tcsetattr(fd_, TCSANOW, &t);  // the outcome is not examined, as on Windows
    int rts = TIOCM_RTS;
    // RTS is raised for rts '1' or 'H' and lowered for any other value.
    ioctl(fd_, s.rts == '1' || s.rts == 'H' ? TIOCMBIS : TIOCMBIC, &rts);
    return true;
  }

  int setDtr(bool on) override {
    termios t;
    // tcgetattr only checks that the descriptor is still a working terminal; the result of the DTR
    // ioctl is ignored.
    if (tcgetattr(fd_, &t) != 0) return 0;
    int dtr = TIOCM_DTR;
    ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &dtr);  // pseudo-terminals have no modem lines
    return 1;
  }

  // Always 1: no dock slot selection is made on this system.
  int selectDock(int) override { return 1; }

  // Keeps writing until every byte is sent, a hard error occurs, or 10 s pass. Returns the bytes
  // written, which may be fewer than count.
  int write(const uint8_t* bytes, int count) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(10000);
    int done = 0;
    while (done < count) {
      ssize_t w = ::write(fd_, bytes + done, static_cast<size_t>(count - done));
      if (w > 0) {
        done += static_cast<int>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EINTR) break;
      if (Clock::now() >= deadline) break;
      short revents = 0;
      if (pollUntil(fd_, POLLOUT, deadline, &revents) < 0 && errno != EINTR) break;
    }
    return done;
  }

  int read(uint8_t* buffer, int count, uint32_t timeoutMs) override {
    // A 0 ms read takes only what FIONREAD reports as queued, capped at count; an empty queue on a
    // hung-up port is -7.
    if (timeoutMs == 0) {
      int queued = 0;
      if (ioctl(fd_, FIONREAD, &queued) != 0) return -7;
      if (queued <= 0) return hungUp() ? -7 : 0;
      if (queued > count) queued = count;
      ssize_t r = ::read(fd_, buffer, static_cast<size_t>(queued));
      if (r < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -7;
      return static_cast<int>(r);
    }
    // Otherwise fills up to count bytes or stops at the deadline, returning what arrived, which
    // may be fewer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int done = 0;
    while (done < count) {
      ssize_t r = ::read(fd_, buffer + done, static_cast<size_t>(count - done));
      if (r > 0) {
        done += static_cast<int>(r);
        continue;
      }
      // With VMIN 0 a terminal answers 0 for "nothing yet"; a hang-up shows in poll.
      if (r < 0 && errno != EAGAIN && errno != EINTR) return -7;
      if (Clock::now() >= deadline) break;
      short revents = 0;
      int pr = pollUntil(fd_, POLLIN, deadline, &revents);
      if (pr < 0 && errno != EINTR) return -7;
      // A hang-up counts only when no data is pending, so bytes still queued are read before -7 is
      // reported.
      if (pr > 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN)) return -7;
    }
    return done;
  }

  int isAlive() override {
    termios t;
    if (tcgetattr(fd_, &t) != 0) return 0;
    return hungUp() ? 0 : 1;
  }

 private:
  bool hungUp() {
    // Polling for no events still reports POLLHUP, POLLERR and POLLNVAL.
    pollfd p{fd_, 0, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
  }
  int fd_;
};

// Returns the first line of the file, or an empty string when the file cannot be read.
std::string readLine(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// USB ids of a tty from sysfs: the nearest parent with idVendor/idProduct.
bool usbIdsOf(const std::string& tty, unsigned* vid, unsigned* pid, std::string* product) {
  // Starts from the resolved device link and walks up at most 8 parent directories, stopping at
  // the first with both id files, which are parsed as hex.
  char real[4096];
  std::string link = "/sys/class/tty/" + tty + "/device";
  if (!realpath(link.c_str(), real)) return false;
  std::string dir = real;
  for (int depth = 0; depth < 8 && dir.size() > 1; ++depth) {
    std::string v = readLine(dir + "/idVendor"), p = readLine(dir + "/idProduct");
    if (!v.empty() && !p.empty()) {
      if (std::sscanf(v.c_str(), "%x", vid) != 1 || std::sscanf(p.c_str(), "%x", pid) != 1) return false;
      *product = readLine(dir + "/product");
      return true;
    }
    // Drops the last path component to move to the parent directory.
    dir = dir.substr(0, dir.rfind('/'));
  }
  return false;
}

class PosixPortSystem final : public PortSystem {
 public:
  PortOpenResult open(const std::string& name) override {
    PortOpenResult r;
    // O_NONBLOCK keeps the open from waiting on modem lines; O_NOCTTY keeps the port from becoming
    // the controlling terminal.
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      r.lastError = errno;
      return r;
    }
    // No sharing, like an exclusive open of a COM port.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !isatty(fd)) {
      // When errno is 0 the failure is reported as ENOTTY.
      r.lastError = errno ? errno : ENOTTY;
      ::close(fd);
      return r;
    }
    r.io = std::make_unique<PosixPort>(fd);
    return r;
  }

  // Only ttyACM* and ttyUSB* entries are considered, in the order readdir returns them.
  void listPorts(PortListSink& sink) override {
    std::vector<std::string> ttys;
    if (DIR* d = opendir("/sys/class/tty")) {
      while (dirent* e = readdir(d))
        if (std::strncmp(e->d_name, "ttyACM", 6) == 0 || std::strncmp(e->d_name, "ttyUSB", 6) == 0)
          ttys.push_back(e->d_name);
      closedir(d);
    }
    struct Found {
      std::string name, description;
    };
    std::vector<Found> own, ftdi;
    int index = 0;
    for (const std::string& tty : ttys) {
      unsigned vid = 0, pid = 0;
      std::string product;
      if (!usbIdsOf(tty, &vid, &pid, &product)) continue;
      writeLog(0, "                       device[%i] : sysfs='%s', VID=%04X, PID=%04X", index++, tty.c_str(), vid, pid);
      // Ports with this vendor and product id go to the first list. An empty product name gets a
      // placeholder, and a name of 64 characters or more is logged and skipped.
      if (vid == 0x0483 && pid == 0xA413) {
        if (product.empty()) product = "Brisola ?";
        if (product.size() >= 64) {
          writeLog(0, ", Description too long (%ic)\r\n", static_cast<int>(product.size()));
          continue;
        }
        writeLog(0, ", COM='/dev/%s', Description='%s'\r\n", tty.c_str(), product.c_str());
        own.push_back({"/dev/" + tty, product});
      } else if (vid == 0x0403) {
        writeLog(0, ", COM='/dev/%s'\r\n", tty.c_str());
        ftdi.push_back({"/dev/" + tty, product});
      } else {
        writeLog(0, ", Not Brisola V3\r\n");
      }
    }
    // All ports of the first list reach the sink before any ftdi port.
    for (const Found& f : own) sink.add(f.name, f.description);
    for (const Found& f : ftdi) sink.add(f.name, f.description);
  }
};

}  // namespace

PortSystem& platformPortSystem() {
  // Created on first use and kept until the program ends.
  static PosixPortSystem system;
  return system;
}

}  // namespace tqmb
