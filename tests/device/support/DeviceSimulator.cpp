/*
 * Models Modbus devices behind one port. receive collects bytes into whole function 3 and 16
 * requests. handleFrame checks each request's CRC, takes the next scripted fault, lets answer
 * build the selected device's reply, and then reshapes or spoils that reply. A device in its
 * serial bootloader skips the framing, and handleSerial consumes its raw bytes instead. Each
 * public method takes one mutex, but receive calls onRequest before taking it.
 */
#include "tests/device/support/DeviceSimulator.h"

#include <cstring>

namespace simdev {

// Modbus CRC-16: starts at 0xFFFF and uses the reflected polynomial 0xA001.
uint16_t simCrc(const uint8_t* p, size_t n) {
  // Bitwise on purpose: independent of the library's table-driven CRC.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

namespace {
// Low byte first, which is the order handleFrame checks.
void appendCrc(std::vector<uint8_t>& f) {
  uint16_t c = simCrc(f.data(), f.size());
  f.push_back(static_cast<uint8_t>(c));
  f.push_back(static_cast<uint8_t>(c >> 8));
}
// For example, address 1, function 3 and code 2 give 01 83 02 followed by the CRC.
std::vector<uint8_t> exceptionReply(int address, int function, int code) {
  std::vector<uint8_t> r = {static_cast<uint8_t>(address), static_cast<uint8_t>(function | 0x80),
                            static_cast<uint8_t>(code)};
  appendCrc(r);
  return r;
}
}  // namespace

DeviceSimulator::DeviceSimulator() { slots_[0] = std::make_shared<SimDevice>(); }

// onRequest is kept. SimDevice pointers handed out earlier stay valid but are no longer on the
// bus.
void DeviceSimulator::reset() {
  std::lock_guard<std::mutex> g(m_);
  slots_.clear();
  slots_[0] = std::make_shared<SimDevice>();
  slot_ = 0;
  faults_.clear();
  pending_.clear();
  requests_.clear();
}

std::shared_ptr<SimDevice> DeviceSimulator::device(int slot) {
  std::lock_guard<std::mutex> g(m_);
  auto it = slots_.find(slot);
  return it == slots_.end() ? nullptr : it->second;
}

void DeviceSimulator::setDevice(int slot, std::shared_ptr<SimDevice> d) {
  std::lock_guard<std::mutex> g(m_);
  slots_[slot] = std::move(d);
}

void DeviceSimulator::selectSlot(int slot) {
  std::lock_guard<std::mutex> g(m_);
  slot_ = slot;
  // A partial frame collected for the previous slot is dropped.
  pending_.clear();
}

int DeviceSimulator::selectedSlot() {
  std::lock_guard<std::mutex> g(m_);
  return slot_;
}

void DeviceSimulator::pushFault(FaultSpec f) {
  std::lock_guard<std::mutex> g(m_);
  faults_.push_back(f);
}

int DeviceSimulator::requestsSeen() {
  std::lock_guard<std::mutex> g(m_);
  return static_cast<int>(requests_.size());
}

std::vector<std::vector<uint8_t>> DeviceSimulator::requests() {
  std::lock_guard<std::mutex> g(m_);
  return requests_;
}

std::vector<Chunk> DeviceSimulator::receive(const uint8_t* data, size_t n) {
  // Called once per read with that read's bytes as they came, when the second byte is 3 or 16; a
  // read holding several requests, or part of one, passes them together.
  if (onRequest && n >= 2 && (data[1] == 3 || data[1] == 16)) onRequest(std::vector<uint8_t>(data, data + n));
  std::lock_guard<std::mutex> g(m_);
  std::vector<Chunk> out;
  auto it = slots_.find(slot_);
  // Bytes for a device in its serial bootloader bypass pending_ and the Modbus framing.
  if (it != slots_.end() && it->second && it->second->inSerialBootloader) return handleSerial(*it->second, data, n);
  pending_.insert(pending_.end(), data, data + n);
  for (;;) {
    if (pending_.size() < 2) break;
    size_t need;
    // A function 3 request is always 8 bytes: address, function, start, count and CRC.
    if (pending_[1] == 3) {
      need = 8;
    } else if (pending_[1] == 16) {
      if (pending_.size() < 7) break;
      // The data byte count sits at index 6, so the frame is 7 header bytes, the data and 2 CRC
      // bytes; writing two registers gives 9 + 4 = 13.
      need = 9 + pending_[6];
    } else {
      pending_.clear();  // not a request of ours: line noise
      break;
    }
    // An incomplete frame waits for the next read; the loop takes every complete frame in the
    // buffer.
    if (pending_.size() < need) break;
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<long>(need));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(need));
    requests_.push_back(frame);
    auto chunks = handleFrame(frame);
    out.insert(out.end(), chunks.begin(), chunks.end());
  }
  return out;
}

std::vector<Chunk> DeviceSimulator::handleFrame(const std::vector<uint8_t>& f) {
  // A fault is taken for every complete frame, before the CRC and address checks, so a frame that
  // gets no answer still uses up the next fault.
  FaultSpec fault;
  if (!faults_.empty()) {
    fault = faults_.front();
    faults_.pop_front();
  }
  uint16_t crc = simCrc(f.data(), f.size() - 2);
  // On a bad CRC the device stays silent, as it does for an empty slot or a request not meant for
  // it.
  if (f[f.size() - 2] != static_cast<uint8_t>(crc) || f[f.size() - 1] != static_cast<uint8_t>(crc >> 8)) return {};
  auto it = slots_.find(slot_);
  if (it == slots_.end() || !it->second) return {};
  SimDevice& d = *it->second;
  int replyAddress = 0;
  std::vector<uint8_t> reply = answer(d, f, &replyAddress);
  if (reply.empty()) return {};
  std::vector<Chunk> out;
  switch (fault.kind) {
    case Fault::None: break;
    case Fault::Silence: return {};
    // Delay sends the unchanged reply value ms late; Split sends its first 3 bytes at once and the
    // rest value ms later.
    case Fault::Delay: out.push_back({static_cast<uint32_t>(fault.value), reply}); return out;
    case Fault::Split:
      out.push_back({0, std::vector<uint8_t>(reply.begin(), reply.begin() + 3)});
      out.push_back({static_cast<uint32_t>(fault.value), std::vector<uint8_t>(reply.begin() + 3, reply.end())});
      return out;
    // Keeps at most value bytes.
    case Fault::Short: reply.resize(static_cast<size_t>(fault.value) < reply.size() ? fault.value : reply.size()); break;
    case Fault::BadCrc: reply.back() ^= 0x5A; break;
    // The CRC is recomputed after the change, so only the address (or, below, the function, which
    // becomes 4) is wrong.
    case Fault::WrongAddress:
      reply[0] = static_cast<uint8_t>(reply[0] + 1);
      reply.resize(reply.size() - 2);
      appendCrc(reply);
      break;
    case Fault::WrongFunction:
      reply[1] = 4;
      reply.resize(reply.size() - 2);
      appendCrc(reply);
      break;
    // Replaces the reply with an exception of code value, at the request's address; only a request
    // that would have been answered gets one.
    case Fault::Exception: reply = exceptionReply(replyAddress, f[1], fault.value); break;
    case Fault::ExtraWord:  // a function 3 reply with one register more than asked
      reply.resize(reply.size() - 2);
      // Raises the byte count by two and adds the word 0x5566, with a fresh CRC.
      reply[2] = static_cast<uint8_t>(reply[2] + 2);
      reply.push_back(0x55);
      reply.push_back(0x66);
      appendCrc(reply);
      break;
    case Fault::ExceptionBadCrc:
      reply = exceptionReply(replyAddress, f[1], fault.value);
      reply.back() ^= 0x5A;
      break;
    case Fault::Garbage: {
      // Noise right behind the reply, in the same write so that it is on the
      // line before the next request: it waits there to be drained.
      reply.insert(reply.end(), {0xAA, 0x55, 0x00, 0xFF});
      break;
    }
  }
  out.push_back({0, reply});
  return out;
}

std::vector<uint8_t> DeviceSimulator::answer(SimDevice& d, const std::vector<uint8_t>& f, int* replyAddress) {
  const int addr = f[0], fn = f[1];
  const int first = (f[2] << 8) | f[3], count = (f[4] << 8) | f[5];
  *replyAddress = addr;
  // A device that keeps no address, or has none yet, counts as unassigned.
  const bool assigned = d.takesAddress && d.address != 0;
  // Address 255 is answered only for a one-register write to register 0 by a device that takes
  // addresses; 254 only by an unassigned device; any other address only by the device assigned to
  // it. The reply carries the request's address.
  if (addr == 255) {
    if (!(fn == 16 && first == 0 && count == 1 && d.takesAddress)) return {};
  } else if (addr == 254) {
    if (assigned) return {};
  } else if (!(assigned && addr == d.address)) {
    return {};
  }
  std::vector<uint8_t> r = {static_cast<uint8_t>(addr), static_cast<uint8_t>(fn)};
  if (fn == 3) {
    // Exception 3 for a count outside 1..125.
    if (count < 1 || count > 125) return exceptionReply(addr, fn, 3);
    std::vector<uint16_t> words;
    // Each read of 0x2010 returns the next record and moves past it. It must ask for exactly
    // recordWords registers, and once the records run out it gets exception 2.
    if (first == 0x2010) {
      if (count != d.recordWords) return exceptionReply(addr, fn, 2);
      if (d.nextRecord >= d.records.size()) return exceptionReply(addr, fn, 2);
      words = d.records[d.nextRecord++];
    } else {
      for (int i = 0; i < count; ++i) {
        int reg = first + i;
        uint16_t v = 0;
        // These fixed registers take precedence over regs; serial 12 34 56 78 gives 0x1234 in
        // 0x000D and 0x5678 in 0x000E.
        if (reg == 0x000D) v = static_cast<uint16_t>((d.sn[0] << 8) | d.sn[1]);
        else if (reg == 0x000E) v = static_cast<uint16_t>((d.sn[2] << 8) | d.sn[3]);
        else if (reg == 0x0000) v = static_cast<uint16_t>(d.address);
        else if (reg == 0x2001) v = static_cast<uint16_t>(d.records.size());
        else if (d.regs.count(reg)) v = d.regs[reg];
        else if (reg >= 0x5102 && reg <= 0x5105 && !d.regs.count(0x5102)) return exceptionReply(addr, fn, 2);
        words.push_back(v);
      }
    }
    r.push_back(static_cast<uint8_t>(2 * words.size()));
    for (uint16_t w : words) {
      r.push_back(static_cast<uint8_t>(w >> 8));
      r.push_back(static_cast<uint8_t>(w));
    }
  } else if (fn == 16) {
    const uint8_t* v = f.data() + 7;
    auto word = [&](int i) { return static_cast<uint16_t>((v[2 * i] << 8) | v[2 * i + 1]); };
    // Special registers are recognised only by the first register of the write, and their data is
    // not also stored in regs.
    if (first == 0x0000) {
      d.address = word(0);
    } else if (first == 0x0001) {
      ++d.clockWrites;
    } else if (first == 0x200C) {
      d.nextRecord = 0;
    } else if (first == 0x5000 && word(0) == 1) {
      d.inModbusBootloader = true;
    } else if (first == 0x5001) {
      // A block must be 66 registers: a big-endian 4-byte address, then 128 bytes stored from that
      // address upward.
      if (count != 66) return exceptionReply(addr, fn, 3);
      uint32_t a = (uint32_t(v[0]) << 24) | (uint32_t(v[1]) << 16) | (uint32_t(v[2]) << 8) | v[3];
      for (int i = 0; i < 128; ++i) d.flash[a + i] = v[4 + i];
      ++d.blocksReceived;
    } else if (first == 0x5100) {
      d.crcWritten = word(0);
    } else if (first == 0x5101 && word(0) == 0) {
      d.inSerialBootloader = true;
      d.serialSynced = false;
    } else {
      for (int i = 0; i < count; ++i) d.regs[first + i] = word(i);
    }
    // The reply echoes the start register and count.
    r.insert(r.end(), f.begin() + 2, f.begin() + 6);
  } else {
    return exceptionReply(addr, fn, 1);
  }
  appendCrc(r);
  return r;
}

std::vector<Chunk> DeviceSimulator::handleSerial(SimDevice& d, const uint8_t* data, size_t n) {
  std::vector<Chunk> out;
  for (size_t i = 0; i < n; ++i) {
    // Before synchronisation, bytes other than 'X' are dropped, and a silent device drops them
    // all. The first serialIgnoreSyncs 'X' bytes are skipped, and the next one is answered with
    // '1'.
    if (!d.serialSynced) {
      if (data[i] != 'X' || d.serialSilent) continue;
      if (d.serialIgnoreSyncs > 0) {
        --d.serialIgnoreSyncs;
        continue;
      }
      d.serialSynced = true;
      out.push_back({0, {'1'}});
      continue;
    }
    d.serialFrame.push_back(data[i]);
    // Frames are 60 bytes: a 4-byte little-endian header, then 56 data bytes.
    if (d.serialFrame.size() < 60) continue;
    const uint8_t* f = d.serialFrame.data();
    uint32_t h = f[0] | (f[1] << 8) | (f[2] << 16) | (uint32_t(f[3]) << 24);
    d.serialHeaders.push_back(h);
    // Command in bits 20..23, offset in the low 20 bits; header 0x00500038 is command 5, writing
    // 56 bytes at offset 0x38.
    unsigned cmd = (h >> 20) & 0xF;
    uint32_t off = h & 0xFFFFF;
    if (cmd == 0) {
      out.push_back({0, {'0'}});
    } else if (cmd == 5) {
      // Counts every 60-byte frame this device has taken, from 0, so after one leading frame the
      // first data frame is 1.
      int frameNo = static_cast<int>(d.serialHeaders.size()) - 1;
      if (frameNo == d.serialNakAtFrame) {
        out.push_back({0, {'N'}});
      } else {
        if (d.serialImage.size() < off + 56) d.serialImage.resize(off + 56);
        std::memcpy(d.serialImage.data() + off, f + 4, 56);
        out.push_back({0, {'0'}});
      }
    } else if (cmd == 7) {
      // Later reads go through the Modbus framing again; a frame with any command other than 0, 5
      // or 7 gets no answer.
      d.rebooted = true;
      d.inSerialBootloader = false;
      out.push_back({0, {'2'}});
    }
    d.serialFrame.clear();
  }
  return out;
}

}  // namespace simdev
