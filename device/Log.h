#pragma once
// The optional, size-limited text log. Each entry opens and closes the file,
// so other programs may read it at any time; a full file moves to "<name>.0".
#include <cstdint>
#include <string>

namespace tqmb {

enum LogOption : unsigned {
  LogTimestamp = 0x01,
  LogHexDump = 0x02,
  LogTx = 0x04,
  LogRx = 0x08,
  LogLineEnd = 0x10,
  LogUnlimited = 0x20,
};

// Longest text of one entry; longer texts are cut.
constexpr int kLogTextMax = 2083;

// True while the log is on (size limit not 0). Read without the lock.
bool logIsOn();

// One entry whose text is the format expanded with the arguments.
void writeLog(unsigned options, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// One entry whose text is "%02x " for each byte (count below 1: no bytes).
void writeLogBytes(unsigned options, const uint8_t* bytes, int count);

// A titled hex dump in lines of 16 bytes.
void logHexDump(const char* title, const uint8_t* bytes, int count);

// The two host calls.
void setLog(const char* fileName, int sizeLimit);
void addLog(const char* text);

// Current settings (for tests and diagnostics).
std::string logFileName();
int logSizeLimit();

}  // namespace tqmb
