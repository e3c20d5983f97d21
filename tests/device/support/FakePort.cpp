/*
 * Backs each opened simulated port with a FakeLine that the port and the test share under the
 * line's mutex. Writes go to the DeviceSimulator, whose reply chunks are queued as bytes stamped
 * with virtual arrival times. Reads hand those bytes out against the FakeClock and move its time
 * on. A lost line makes every port call fail. FakePortSystem opens ports by name and gives each
 * successful open a fresh line, which line() then returns.
 */
#include "tests/device/support/FakePort.h"

#include <iterator>

namespace simdev {

bool SimulatedPort::configure(const tqmb::PortSettings& s) {
  std::lock_guard<std::mutex> g(line_->m);
  if (line_->lost) return false;
  line_->baud = s.baudRate;
  ++line_->configures;
  return true;
}

int SimulatedPort::setDtr(bool on) {
  std::lock_guard<std::mutex> g(line_->m);
  if (line_->lost) return 0;
  line_->dtr = on ? 1 : 0;
  return 1;
}

int SimulatedPort::selectDock(int index) {
  std::lock_guard<std::mutex> g(line_->m);
  if (line_->lost) return -7;
  if (line_->dockResult == 1) sim_.selectSlot(index);
  return line_->dockResult;
}

int SimulatedPort::write(const uint8_t* bytes, int count) {
  std::vector<Chunk> chunks;
  {
    std::lock_guard<std::mutex> g(line_->m);
    if (line_->lost) return 0;
    if (line_->cut) line_->afterCut.push_back("write " + std::to_string(count));
    // The post-decrement runs only for writes of cutWriteSize bytes before the cut: with size 8
    // and skip 1, the first 8-byte write passes whole and the second passes 7. The cutting write
    // itself is not listed in afterCut.
    if (!line_->cut && count > 0 && count == line_->cutWriteSize && line_->cutWriteSkip-- == 0) {
      line_->cut = true;
      --count;
    }
  }
  chunks = sim_.receive(bytes, static_cast<size_t>(count));
  std::lock_guard<std::mutex> g(line_->m);
  uint64_t t = clock_.now();
  for (const Chunk& c : chunks) {
    // Delays add up: chunks with delays of 5 and 10 ms arrive at now+5 and now+15.
    t += c.delayMs;
    for (uint8_t b : c.bytes) {
      // Keep arrival order: a late tail of an earlier reply stays behind newer bytes.
      auto it = line_->rx.end();
      while (it != line_->rx.begin() && std::prev(it)->first > t) --it;
      line_->rx.insert(it, {t, b});
    }
  }
  return count;
}

int SimulatedPort::read(uint8_t* buffer, int count, uint32_t timeoutMs) {
  std::lock_guard<std::mutex> g(line_->m);
  if (line_->lost) return -7;
  if (line_->cut) line_->afterCut.push_back("read " + std::to_string(timeoutMs));
  const uint64_t deadline = clock_.now() + timeoutMs;
  int n = 0;
  uint64_t last = clock_.now();
  // rx is sorted by time, so the first byte due after the deadline ends the read.
  while (n < count && !line_->rx.empty() && line_->rx.front().first <= deadline) {
    last = std::max(last, line_->rx.front().first);
    buffer[n++] = line_->rx.front().second;
    line_->rx.pop_front();
  }
  // Time passes as it would on the wire: to the last byte taken, or the whole time-out.
  clock_.advanceTo(n == count ? last : deadline);
  return n;
}

int SimulatedPort::isAlive() {
  std::lock_guard<std::mutex> g(line_->m);
  return line_->lost ? 0 : 1;
}

void FakePortSystem::addPort(const std::string& name, const std::string& ftdiDescription) {
  std::lock_guard<std::mutex> g(m_);
  ports_[name] = ftdiDescription;
}

void FakePortSystem::removePort(const std::string& name) {
  std::lock_guard<std::mutex> g(m_);
  ports_.erase(name);
}

tqmb::PortOpenResult FakePortSystem::open(const std::string& name) {
  tqmb::PortOpenResult r;
  std::lock_guard<std::mutex> g(m_);
  auto it = ports_.find(name);
  // An unknown name also uses up one of the failed opens.
  if (it == ports_.end() || failOpens_ > 0) {
    if (failOpens_ > 0) --failOpens_;
    r.lastError = 2;
    return r;
  }
  ++opens_;
  // Ports opened earlier keep their own line through their shared pointer.
  current_ = std::make_shared<FakeLine>();
  r.io = std::make_unique<SimulatedPort>(sim_, clock_, current_);
  r.isFtdi = !it->second.empty();
  r.ftdiDescription = it->second;
  return r;
}

void FakePortSystem::listPorts(tqmb::PortListSink& sink) {
  // Reports the listed pairs, not the ports that addPort registers.
  for (auto& e : listed) sink.add(e.first, e.second);
}

}  // namespace simdev
