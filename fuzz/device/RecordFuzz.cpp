// Device-supplied numbers that steer the measure-table and firmware code:
// record words and start times (calendar arithmetic), and image address
// ranges against file sizes. Input: little-endian fields as read below.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/Firmware.h"
#include "device/MeasureTable.h"
#include "device/PlainCalendar.h"
#include "device/ResultCodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last field read is u16(34), which takes bytes 34 and 35.
  if (size < 36) return 0;
  auto u16 = [&](size_t at) { return static_cast<unsigned>(data[at] | (data[at + 1] << 8)); };
  // Little-endian: u32(22) joins bytes 22 to 25, byte 22 being lowest.
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (u16(at + 2) << 16)); };
  tqmb::CivilTime t;
  t.year = u16(0);
  t.month = data[2];
  t.day = data[3];
  t.hour = data[4];
  t.minute = data[5];
  t.second = data[6];
  int64_t start = tqmb::secondsFromCivil(t);
  // Bit 0 of byte 7 picks a count of 5 or 6, passed with the record bytes that start at offset 10.
  std::string line = tqmb::measureCsvLine(start, u16(8), data + 10, data[7] & 1 ? 5 : 6);
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) std::abort();
  tqmb::CivilTime back = tqmb::civilFromSeconds(start);
  // Converting back to a civil time and then to seconds must give the same value with a valid
  // month.
  if (tqmb::secondsFromCivil(back) != start || back.month < 1 || back.month > 12) std::abort();

  uint32_t s = u32(22), e = u32(26);
  int64_t fileSize = u32(30);
  if (tqmb::checkModbusImageRange(s, e, fileSize) == tqmb::kOk) {
    // Rounds up to 128-byte blocks: s = 0, e = 129 gives 2 blocks, so the range is accepted only
    // if fileSize is at least 256.
    int64_t blocks = (static_cast<int64_t>(e) - s + 127) / 128;
    if (e < s || static_cast<int64_t>(s) + blocks * 128 > fileSize) std::abort();
  }
  if (tqmb::checkSerialImageSize(fileSize) == tqmb::kOk) {
    // 56-byte blocks: fileSize 57 gives 2 blocks, and the last block's start, (2 - 1) * 56, must
    // not pass 0xFFFFF.
    int64_t blocks = (fileSize + 55) / 56;
    if (blocks > 0 && (blocks - 1) * 56 > 0xFFFFF) std::abort();
  }
  // The result is ignored; the call is made only for its own reads.
  tqmb::imageIdOffset(u16(34));
  return 0;
}
