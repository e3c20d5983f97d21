/*
 * Writes log entries to a size-limited file chosen by setLog. writeLog, writeLogBytes and
 * logHexDump format the text and pass it to writeEntry. Under gLogLock, writeEntry opens the file,
 * copies it to name.0 and empties it once it reaches the limit, adds the optional timestamp and
 * TX/RX markers, and appends the entry. The file is opened and closed again for each entry. A
 * limit of 0 turns logging off, and logIsOn checks that without the lock.
 */
#include "device/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "device/Clock.h"
#include "device/DataFile.h"

namespace tqmb {
namespace {

std::mutex gLogLock;
std::string gLogFileName;           // under gLogLock
std::atomic<int> gLogSizeLimit{0};  // written under gLogLock, read freely

// A log held open by another program is retried for about a second; after
// that the entry is dropped rather than blocking every caller forever.
constexpr int kOpenAttempts = 100;
constexpr int kOpenRetryMs = 10;

// Retries only on a sharing violation, with 10 ms pauses. Any other failure gives up at once.
std::unique_ptr<DataFile> openWithRetry(const std::string& name, FileMode mode) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    FileOpenStatus status;
    auto f = openDataFile(name.c_str(), mode, &status);
    if (f) return f;
    if (status != FileOpenStatus::SharingViolation) return nullptr;
    deviceClock().sleepMs(kOpenRetryMs);
  }
  return nullptr;
}

// Replaces name.0 with a copy of the whole log, then empties the log through truncate.
bool rotate(DataFile& log, const std::string& name) {
  auto copy = openWithRetry(name + ".0", FileMode::CreateEmptyExclusive);
  if (!copy) return false;
  char chunk[256];
  if (!log.seek(0)) return false;
  for (;;) {
    int64_t n = log.read(chunk, sizeof chunk);
    if (n <= 0) break;
    if (copy->write(chunk, n) != n) break;
  }
  return log.truncate(0);
}

void writeEntry(unsigned options, const char* text, size_t len) {
  std::lock_guard<std::mutex> lock(gLogLock);
  const int limit = gLogSizeLimit.load();
  if (limit == 0) return;
  const std::string name = gLogFileName;
  auto file = openWithRetry(name, FileMode::OpenOrCreateExclusive);
  if (!file) return;
  int64_t size = file->size();
  if (size < 0) return;
  // The limit is read as unsigned, so a negative limit becomes very large: -1 gives 4294967295, in
  // effect no rotation.
  const uint64_t ulimit = static_cast<uint32_t>(limit);
  const bool unlimited = (options & LogUnlimited) != 0;
  // Entries with LogUnlimited skip rotation and are written past the limit.
  if (static_cast<uint64_t>(size) >= ulimit && !unlimited) {
    if (!rotate(*file, name)) return;  // dropped: full file, no copy
    size = 0;
  }
  if (!(static_cast<uint64_t>(size) < ulimit || unlimited)) return;
  std::string out;
  if (options & LogTimestamp) {
    LocalTime t = deviceClock().localTime();
    char stamp[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    std::snprintf(stamp, sizeof stamp, "%02.2u/%02.2u/%04.4u %02.2u:%02.2u:%02.2u ", t.day, t.month, t.year, t.hour,
                  t.minute, t.second);
#pragma GCC diagnostic pop
    out += stamp;
  }
  if (options & LogTx) out += " TX:";
  if (options & LogRx) out += " RX:";
  out.append(text, len);
  if (options & LogLineEnd) out += "\r\n";
  // The entry goes at the old size, which is the end of the file or 0 after rotation. It is
  // dropped if the seek fails.
  if (file->seek(size)) file->write(out.data(), static_cast<int64_t>(out.size()));
}

}  // namespace

bool logIsOn() { return gLogSizeLimit.load(std::memory_order_relaxed) != 0; }

std::string logFileName() {
  std::lock_guard<std::mutex> lock(gLogLock);
  return gLogFileName;
}

int logSizeLimit() { return gLogSizeLimit.load(); }

void writeLog(unsigned options, const char* format, ...) {
  if (!logIsOn()) return;
  char text[kLogTextMax + 1];
  va_list ap;
  va_start(ap, format);
  // A null format logs an empty text. vsnprintf returns the full length, so n is clamped to the
  // text that was actually stored.
  int n = std::vsnprintf(text, sizeof text, format ? format : "", ap);
  va_end(ap);
  if (n < 0) n = 0;
  if (n > kLogTextMax) n = kLogTextMax;
  writeEntry(options, text, static_cast<size_t>(n));
}

void writeLogBytes(unsigned options, const uint8_t* bytes, int count) {
  if (!logIsOn()) return;
  if (count < 1 || !bytes) count = 0;
  // Each byte takes three characters, so at most kLogTextMax/3 bytes are written.
  if (count > kLogTextMax / 3) count = kLogTextMax / 3;
  char text[kLogTextMax + 1];
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < count; ++i) {
    text[3 * i] = kHex[bytes[i] >> 4];
    text[3 * i + 1] = kHex[bytes[i] & 15];
    text[3 * i + 2] = ' ';
  }
  writeEntry(options | LogHexDump, text, static_cast<size_t>(3 * count));
}

void logHexDump(const char* title, const uint8_t* bytes, int count) {
  if (!logIsOn()) return;
  if (!title) title = "";
  if (count < 1 || !bytes) count = 0;
  // count is reduced modulo 256, so 300 bytes log the first 44.
  count %= 256;
  std::string line;
  size_t tlen = std::strlen(title);
  // A title ending in CRLF is logged as its own line; otherwise it starts the first hex line.
  if (tlen >= 2 && std::strcmp(title + tlen - 2, "\r\n") == 0) {
    writeLog(LogTimestamp, "%s", title);
  } else {
    line = title;
  }
  int inLine = 0;
  for (int i = 0; i < count; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02x", inLine == 0 ? "" : " ", bytes[i]);
    line += hex;
    ++inLine;
    // Lines hold 16 bytes, so 20 bytes give a line of 16 and a line of 4. The i + 1 < count test
    // leaves a full last line to the final write.
    if (inLine == 16 && i + 1 < count) {
      writeLog(LogTimestamp | LogLineEnd, "%s", line.c_str());
      line.clear();
      inLine = 0;
    }
  }
  if (!line.empty()) writeLog(LogTimestamp | LogLineEnd, "%s", line.c_str());
}

// The name is kept to 255 characters. The old file logs this call before the switch, and the new
// file logs it too only when logging was off or the name differs.
void setLog(const char* fileName, int sizeLimit) {
  if (!fileName) fileName = "";
  std::string name(fileName, strnlen(fileName, 255));
  bool wasOn = logIsOn();
  bool otherFile;
  {
    std::lock_guard<std::mutex> lock(gLogLock);
    otherFile = !wasOn || std::strcmp(fileName, gLogFileName.c_str()) != 0;
  }
  if (wasOn) writeLog(LogTimestamp, "TQLog(inFileName='%s', inFileSize=%i)\r\n", fileName, sizeLimit);
  {
    std::lock_guard<std::mutex> lock(gLogLock);
    gLogFileName = name;
    gLogSizeLimit.store(sizeLimit);
  }
  // The new file starts with the call that opened it.
  if (sizeLimit != 0 && otherFile) writeLog(LogTimestamp, "TQLog(inFileName='%s', inFileSize=%i)\r\n", fileName, sizeLimit);
}

// The text is cut to 256 characters.
void addLog(const char* text) { writeLog(LogTimestamp, "%.256s\r\n", text ? text : ""); }

}  // namespace tqmb
