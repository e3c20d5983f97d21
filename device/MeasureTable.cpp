/*
 * Starts a background download of one device's measure table into a new CSV file and reports its
 * progress to the host. TQMeasureTableDownload checks bus admission and logs the call.
 * startDownload then reads the record count (0x2001), start time (0x2002) and interval (0x200D),
 * writes a zero word to 0x200C, creates the file and starts a worker running runDownload. The
 * worker reads register 0x2010 once per record and appends one line per record. The worker and the
 * host share L.measure.progress under L.workerLock: it holds the remaining record count while
 * running and the final result when done, and TQMeasureTableRemainingRecords reads it.
 */
#include "device/MeasureTable.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "device/DataFile.h"
#include "device/Exports.h"
#include "device/Library.h"
#include "device/Log.h"
#include "device/Modbus.h"
#include "device/PlainCalendar.h"
#include "device/ResultCodes.h"
#include "device/WorkerRule.h"

namespace tqmb {
namespace {

// The work of one download, shared by startDownload and the worker through a shared_ptr; the
// worker alone uses the file once it has started.
struct MeasureTableJob {
  std::unique_ptr<DataFile> file;
  SerialNumber sn;
  // Plain-calendar seconds of the table's start, to which each record adds its first word times
  // interval.
  int64_t startSeconds = 0;
  uint32_t interval = 0;
  int recordCount = 0;
};

// Returns 0 only when exactly 2 * words bytes came back, so a 4-word read needs 8 bytes; negative
// codes pass through and any shorter answer becomes kBadReply.
int readWords(const SerialNumber& sn, int reg, int words, uint8_t* out) {
  int r = readRegisters(sn, reg, words, out, 2 * words);
  if (r < 0) return r;
  return r == 2 * words ? 0 : kBadReply;
}

void runDownload(std::shared_ptr<MeasureTableJob> job) {
  Library& L = lib();
  int handle;
  {
    std::lock_guard<std::mutex> g(L.workerLock);
    // startDownload holds workerLock while it stores the new thread, so this lock waits until that
    // store is done and the handle logged is this worker's own.
    handle = L.measure.thread ? L.measure.thread->handleValue() : 0;
  }
  writeLog(LogTimestamp, "ThreadMeasureTableDownload started : ThreadHandleMTD=%i\r\n", handle);
  int result = 0;
  // The first record decides between 6 and 5 words; later records reuse that choice.
  int words = 6;
  bool sizeFixed = false;
  int64_t written = 0;  // end of the last whole line
  for (int i = 0; i < job->recordCount; ++i) {
    {
      std::lock_guard<std::mutex> g(L.workerLock);
      // Counts down before each read: with 10 records the host sees 10, 9, … 1.
      L.measure.progress = job->recordCount - i;
    }
    uint8_t rec[12];
    int r = readRegisters(job->sn, 0x2010, words, rec, sizeof rec);
    if (!sizeFixed) {
      // Older devices keep 5-word records and refuse a 6-word read.
      if (r != 12) {
        words = 5;
        r = readRegisters(job->sn, 0x2010, words, rec, sizeof rec);
      }
      sizeFixed = true;
    }
    if (r < 0) {
      result = r;
      break;
    }
    if (r != 2 * words) {
      result = kBadReply;
      break;
    }
    std::string line = measureCsvLine(job->startSeconds, job->interval, rec, words);
    if (job->file->write(line.data(), static_cast<int64_t>(line.size())) != static_cast<int64_t>(line.size())) {
      // A file that lost a line must not pass for a complete one: cut the
      // partial line and end with an error.
      job->file->truncate(written);
      result = kFileError;
      break;
    }
    written += static_cast<int64_t>(line.size());
  }
  // The file is closed before the result is published, so a host that sees the final value finds
  // the file complete and closed.
  job->file.reset();
  {
    std::lock_guard<std::mutex> g(L.workerLock);
    // 0 after every record was written, else the negative code that stopped the loop.
    L.measure.progress = result;
  }
  writeLog(LogTimestamp, "ThreadMeasureTableDownload ended : ThreadHandleMTD=%i\r\n", handle);
}

// Returns the record count once the worker runs, 0 when the table is empty (then no file is
// created), or a negative code.
int startDownload(const SerialNumber& sn, const std::string& fileName) {
  Library& L = lib();
  {
    std::lock_guard<std::mutex> g(L.workerLock);
    // A finished worker's thread object is dropped here so the store at the end does not replace a
    // running one.
    if (L.measure.thread && !L.measure.thread->running()) L.measure.thread.reset();
  }
  auto job = std::make_shared<MeasureTableJob>();
  job->sn = sn;
  uint8_t w[8];
  int r = readWords(sn, 0x2001, 1, w);
  if (r < 0) return r;
  job->recordCount = (w[0] << 8) | w[1];
  // An empty table ends here, before register 0x200C is written or any file is made.
  if (job->recordCount == 0) return 0;
  if ((r = readWords(sn, 0x2002, 4, w)) < 0) return r;
  CivilTime t;
  // The year takes two big-endian bytes and each later field one byte; w[7] is not used.
  t.year = (w[0] << 8) | w[1];
  t.month = w[2];
  t.day = w[3];
  t.hour = w[4];
  t.minute = w[5];
  t.second = w[6];
  job->startSeconds = secondsFromCivil(t);
  if ((r = readWords(sn, 0x200D, 1, w)) < 0) return r;
  job->interval = static_cast<uint32_t>((w[0] << 8) | w[1]);
  const uint8_t zero[2] = {0, 0};
  r = writeRegisters(sn, 0x200C, zero, 2);
  if (r < 0) return r;
  // Only a 2-byte acknowledgement counts as success; any other non-negative length is kBadReply.
  if (r != 2) return kBadReply;
  FileOpenStatus status;
  job->file = openDataFile(fileName.c_str(), FileMode::CreateEmptyExclusive, &status);
  if (!job->file) return kFileError;
  // Held across the start so that the worker's first lock waits until thread and progress are both
  // set.
  std::lock_guard<std::mutex> g(L.workerLock);
  L.measure.progress = job->recordCount;
  L.measure.thread = WorkerThread::start([job] { runDownload(job); });
  if (!L.measure.thread) {
    // With no worker the job, and with it the file, is released on return; progress shows no
    // result.
    L.measure.progress = kNoMeasureResult;
    return kBadReply;
  }
  return job->recordCount;
}

}  // namespace

// word(n) is the big-endian word n, counted from 1. The time is startSeconds + word(1) * interval,
// so word(1) = 3 with interval 60 lands 180 seconds after the start. Word 2 is printed signed
// (0xFFFE gives -2) and the others unsigned (0 to 65535). A 6-word record gives six numbers after
// the time, a 5-word record gives five.
std::string measureCsvLine(int64_t startSeconds, uint32_t interval, const uint8_t* rec, int words) {
  auto word = [&](int n) { return static_cast<unsigned>((rec[2 * n - 2] << 8) | rec[2 * n - 1]); };
  CivilTime t = civilFromSeconds(startSeconds + static_cast<int64_t>(word(1)) * interval);
  char line[160];
  int first = static_cast<int16_t>(word(2));
  if (words >= 6)
    std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u;%i;%i;%i;%i;%i;%i\r\n",
                  static_cast<unsigned>(t.year), static_cast<unsigned>(t.month), static_cast<unsigned>(t.day),
                  static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second),
                  static_cast<int>(word(1)), first, static_cast<int>(word(3)), static_cast<int>(word(4)),
                  static_cast<int>(word(5)), static_cast<int>(word(6)));
  else
    std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u;%i;%i;%i;%i;%i\r\n",
                  static_cast<unsigned>(t.year), static_cast<unsigned>(t.month), static_cast<unsigned>(t.day),
                  static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second),
                  static_cast<int>(word(1)), first, static_cast<int>(word(3)), static_cast<int>(word(4)),
                  static_cast<int>(word(5)));
  return line;
}

}  // namespace tqmb

using namespace tqmb;

extern "C" {

int TQ_API TQMeasureTableDownload(const unsigned char* inSN, const char* inFileName) {
  SerialNumber sn = SerialNumber::from(inSN);
  const uint8_t* s = sn.b;
  // The name is cut at 4096 characters, and a null name becomes empty.
  std::string name = inFileName ? std::string(inFileName, strnlen(inFileName, 4096)) : std::string();
  BusAdmission rule = admitBusCommand();
  if (rule.code == kNoPort) {
    writeLog(LogTimestamp, "TQMeasureTableDownload(inSN=0x%02X%02X%02X%02X, inFileName='%s') return code : %i\r\n",
             s[0], s[1], s[2], s[3], name.c_str(), kNoPort);
    return kNoPort;
  }
  if (rule.code) {
    // workerHandleFormat adds a conversion for rule.handle, which is passed as the extra argument.
    std::string fmt = "TQMeasureTableDownload(inSN=0x%02X%02X%02X%02X, inFileName='%s') return code : %i" +
                      std::string(workerHandleFormat(rule.code)) + "\r\n";
    writeLog(LogTimestamp, fmt.c_str(), s[0], s[1], s[2], s[3], name.c_str(), rule.code, rule.handle);
    return rule.code;
  }
  writeLog(LogTimestamp, "TQMeasureTableDownload(inSN=0x%02X%02X%02X%02X, inFileName='%s') \r\n", s[0], s[1], s[2],
           s[3], name.c_str());
  int r = startDownload(sn, name);
  writeLog(LogTimestamp, "Return code : %i\r\n\r\n", r);
  return r;
}

int TQ_API TQMeasureTableRemainingRecords(void) {
  int v = takeWorkerProgress(lib().measure, kNoMeasureResult);
  // A value of 0 or below ends the download, so an empty line follows it in the log.
  writeLog(LogTimestamp, "TQMeasureTableRemainingRecords() return code : %i\r\n%s", v, v <= 0 ? "\r\n" : "");
  return v;
}

}  // extern "C"
