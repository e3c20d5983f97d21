/*
 * Uploads a firmware image to a device in the background. The exported call checks bus admission.
 * startUpload then reads the product id and variant from registers, checks the image file against
 * them, prepares the device and hands a FirmwareJob to one of two workers. runModbusUpload writes
 * 128-byte blocks through registers, and runSerialUpload speaks a framed serial protocol for the
 * SigFox variant. Both workers count the remaining blocks down in lib().firmware.progress and
 * leave their final result there for TQFirmwareRemainingRecords to return.
 */
#include "device/Firmware.h"

#include <cstring>
#include <memory>
#include <string>

#include "device/Clock.h"
#include "device/DataFile.h"
#include "device/Exports.h"
#include "device/Library.h"
#include "device/Log.h"
#include "device/Modbus.h"
#include "device/ResultCodes.h"
#include "device/WorkerRule.h"

namespace tqmb {

// Each field is masked to its width so it cannot spill into the next. Offset 112, command 5 and
// product 0x42 give 0x42500070.
uint32_t serialFrameHeader(uint32_t offset, unsigned command, unsigned productByte) {
  return (offset & kSerialOffsetMask) | ((command & 0xFu) << 20) | ((productByte & 0xFFu) << 24);
}

// The header is stored little-endian: 0x42500070 becomes the bytes 70 00 50 42.
void putSerialHeader(uint8_t* frame, uint32_t h) {
  frame[0] = static_cast<uint8_t>(h);
  frame[1] = static_cast<uint8_t>(h >> 8);
  frame[2] = static_cast<uint8_t>(h >> 16);
  frame[3] = static_cast<uint8_t>(h >> 24);
}

// Counts 56-byte blocks, rounding up, and rejects the image when the offset of the last block
// exceeds 20 bits. 1048600 bytes give 18725 blocks with a last offset of 1048544, which is
// accepted. 1048601 bytes need a last offset of 1048600, which is rejected. An empty file passes
// with 0 blocks.
int checkSerialImageSize(int64_t fileSize) {
  if (fileSize < 0) return kImageRejected;
  int64_t blocks = (fileSize + kSerialPayloadSize - 1) / kSerialPayloadSize;
  if (blocks > 0 && (blocks - 1) * kSerialPayloadSize > static_cast<int64_t>(kSerialOffsetMask)) return kImageRejected;
  return kOk;
}

int checkModbusImageRange(uint32_t start, uint32_t end, int64_t fileSize) {
  if (end < start || fileSize < 0) return kImageRejected;
  // The length end - start is rounded up to whole 128-byte blocks. With start 0 and end 200 there
  // are 2 blocks, so the file must hold 256 bytes.
  int64_t blocks = (static_cast<int64_t>(end) - start + 127) / 128;
  // The last block reads 128 bytes whatever the end address says.
  if (fileSize < static_cast<int64_t>(start) + blocks * 128) return kImageRejected;
  if (fileSize < static_cast<int64_t>(end)) return kImageRejected;
  return kOk;
}

// Gives the byte offset of the 16-bit product id inside a Modbus image. An unknown id gives -1,
// which startUpload turns into kImageRejected.
int imageIdOffset(unsigned productId) {
  switch (productId) {
    case 0x0101: return 28866;
    case 0x0201:
    case 0x0301: return 28986;
    default: return -1;
  }
}

namespace {

// This value of the variant byte, read from register 0x0006, selects the serial upload path.
constexpr int kSigFoxVariant = 2;
constexpr int kSigFoxIdOffset = 120000;
// The pause taken before the remembered port is reopened after the device was switched, both
// before and after a Modbus upload.
constexpr uint32_t kReopenDelayMs = 1000;

// Shared by the starting call and the worker's lambda. The file is already positioned at the first
// byte to send, and the worker closes it.
struct FirmwareJob {
  std::unique_ptr<DataFile> file;
  SerialNumber sn;
  uint32_t startAddress = 0;
  int blockCount = 0;
  unsigned productByte = 0;
};

// startWorker holds workerLock while it starts the thread and stores it, so a worker calling this
// waits until its own slot is filled and then logs its own handle.
int handleOfFirmwareWorker() {
  Library& L = lib();
  std::lock_guard<std::mutex> g(L.workerLock);
  return L.firmware.thread ? L.firmware.thread->handleValue() : 0;
}

// While a worker runs, progress holds the number of blocks still to send; at the end it holds the
// final result.
void setFirmwareProgress(int v) {
  Library& L = lib();
  std::lock_guard<std::mutex> g(L.workerLock);
  L.firmware.progress = v;
}

// Copies the name under portLock, then calls TQInitCom with that copy outside the lock.
void reopenRememberedPort() {
  std::string name;
  {
    std::lock_guard<PortLock> g(lib().portLock);
    name = lib().rememberedPortName;
  }
  TQInitCom(name.c_str());
}

void runModbusUpload(std::shared_ptr<FirmwareJob> job) {
  const int handle = handleOfFirmwareWorker();
  writeLog(LogTimestamp, "ThreadFirmwareUpload started : ThreadHandleFU=%i\r\n", handle);
  uint16_t crc = 0xFFFF;
  int result = 0;
  int i = 0;
  for (; i < job->blockCount; ++i) {
    // Progress counts down. With 10 blocks it shows 10 before the first block and 1 before the
    // last, and the result replaces it at the end.
    setFirmwareProgress(job->blockCount - i);
    // Block i goes to start + 128*i; with start 0x1000, block 2 goes to 0x1100. The address is
    // sent big-endian ahead of the data.
    uint32_t address = job->startAddress + 128u * static_cast<uint32_t>(i);
    uint8_t block[132];
    block[0] = static_cast<uint8_t>(address >> 24);
    block[1] = static_cast<uint8_t>(address >> 16);
    block[2] = static_cast<uint8_t>(address >> 8);
    block[3] = static_cast<uint8_t>(address);
    if (job->file->read(block + 4, 128) != 128) {
      result = kImageRejected;
      break;
    }
    for (int k = 0; k < 128; ++k) crc = crc16Step(crc, block[4 + k]);
    int r = writeRegisters(job->sn, 0x5001, block, 132);
    if (r != 132) {
      // A reply count other than 132 that is not itself a negative code becomes kBadReply.
      result = r < 0 ? r : kBadReply;
      break;
    }
  }
  job->file.reset();
  // i reaches blockCount only when no block failed. A job of zero blocks sends the initial CRC
  // 0xFFFF.
  if (i == job->blockCount) {
    uint8_t c[2] = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    int r = writeRegisters(job->sn, 0x5100, c, 2);
    result = r == 2 ? 0 : (r < 0 ? r : kBadReply);
  }
  // Repeats the pause and reopen that startUpload did before the worker began, and publishes the
  // result only after the port is back.
  deviceClock().sleepMs(kReopenDelayMs);
  reopenRememberedPort();
  setFirmwareProgress(result);
  writeLog(LogTimestamp, "ThreadFirmwareUpload ended : ThreadHandleFU=%i\r\n", handle);
}

constexpr unsigned kLineOptions = LogTimestamp | LogLineEnd;

// Waits for the first byte, takes what else is waiting and logs it all.
// 0 when nothing came (or there is no port any more).
int readAck(uint32_t timeoutMs) {
  Library& L = lib();
  std::lock_guard<PortLock> g(L.portLock);
  if (!L.port) return 0;
  uint8_t bytes[80];
  int n = L.port->read(bytes, 1, timeoutMs);
  if (n <= 0) return 0;
  // After the first byte, the call waits with a timeout of 1 for up to 79 more bytes, so the rest
  // of a reply is logged and not left in front of the next acknowledgement.
  int more = L.port->read(bytes + 1, 79, 1);
  if (more > 0) n += more;
  logHexDump("ACK: ", bytes, n);
  return bytes[0];
}

// Returns -1 when no port is open.
int sendBytes(const uint8_t* bytes, int count) {
  Library& L = lib();
  std::lock_guard<PortLock> g(L.portLock);
  return L.port ? L.port->write(bytes, count) : -1;
}

// Does nothing without a port; the port lock keeps a concurrent exchange from being interrupted by
// the change.
void reconfigure(uint32_t baud) {
  Library& L = lib();
  std::lock_guard<PortLock> g(L.portLock);
  if (L.port) L.port->configure(baud, 'N', 8, 1, '1');
}

enum class WriteCheck { None, WholeFrame };

// Exchange of one frame with its acknowledgement, as one use of the port.
// With WholeFrame a short write is not waited on: 0, nothing read.
int sendFrameForAck(const uint8_t* frame, int count, uint32_t timeoutMs, int* written,
                    WriteCheck check = WriteCheck::None) {
  // Holding portLock across the send and the read keeps any other caller from using the port
  // between a frame and its acknowledgement. sendBytes and readAck take the same lock again while
  // it is held.
  std::lock_guard<PortLock> g(lib().portLock);
  *written = sendBytes(frame, count);
  if (check == WriteCheck::WholeFrame && *written < count) return 0;
  return readAck(timeoutMs);
}

// Switches the port to 115200 and sends 'X' until it gets '1'. It then sends a start frame and
// expects '0', and sends each 56-byte payload in a 60-byte frame with command 5, expecting '0' for
// each. It always ends with a reboot frame, command 7, that expects '2', and then restores 57600.
void runSerialUpload(std::shared_ptr<FirmwareJob> job) {
  const int handle = handleOfFirmwareWorker();
  writeLog(LogTimestamp, "ThreadFirmwareUploadSigFox started : ThreadHandleFU=%i\r\n", handle);
  const int64_t size = job->file->size();
  job->file->seek(0);
  writeLog(kLineOptions, "Flashing %ld bytes on products id %#-2.2x", static_cast<long>(size), job->productByte);
  writeLog(kLineOptions, "Synchronising...");
  reconfigure(115200);

  int result = 0;
  int ack = 0;
  int attempts = 0;
  // At most 201 tries with a 100 timeout each, about 20 seconds at those units, before
  // synchronisation is given up.
  for (; attempts < 201; ++attempts) {
    const uint8_t x = 'X';
    int written;
    ack = sendFrameForAck(&x, 1, 100, &written);
    if (ack == '1') break;
  }
  // The number logged is the try on which '1' arrived, or 200 when none did.
  const int cpt = attempts < 201 ? attempts : 200;
  writeLog(kLineOptions, "cpt: %d - c: %02x / '%c'", cpt, ack, ack < 0x20 ? '.' : ack);

  uint8_t frame[kSerialFrameSize];
  uint32_t header = 0;
  if (ack == '1') {
    writeLog(kLineOptions, "In upgrade - product: %02x...", job->productByte);
    std::memset(frame, 0, sizeof frame);
    header = serialFrameHeader(0, 0, job->productByte);
    putSerialHeader(frame, header);
    frame[56] = '+';
    int written;
    int startAck = sendFrameForAck(frame, kSerialFrameSize, 10000, &written);
    if (startAck != '0') {
      writeLog(kLineOptions, "Did not get local ACK (%02x)", startAck);
      // An answer of 0 means nothing came back (kNoReply); any other byte is a wrong answer
      // (kBadReply).
      result = startAck == 0 ? kNoReply : kBadReply;
    } else {
      writeLog(kLineOptions, "Upgrading...");
      header = serialFrameHeader(0, 5, job->productByte);
      bool complete = true;
      for (int i = 0; i < job->blockCount; ++i) {
        setFirmwareProgress(job->blockCount - i);
        // The payload is zeroed first so that a short last read is padded. A 100-byte file sends
        // 56 bytes, then 44 bytes followed by 12 zeros.
        std::memset(frame + 4, 0, kSerialPayloadSize);
        int64_t n = job->file->read(frame + 4, kSerialPayloadSize);
        if (n < 0) {
          writeLog(kLineOptions, "File read error (%d)", job->file->lastError());
          result = kImageRejected;
          complete = false;
          break;
        }
        // An early end of file stops the loop with complete still true.
        if (n == 0) break;
        putSerialHeader(frame, header);
        char title[32];
        std::snprintf(title, sizeof title, "FRM %d\r\n", i + 1);
        logHexDump(title, frame, kSerialFrameSize);
        int blockAck = sendFrameForAck(frame, kSerialFrameSize, 6000, &written, WriteCheck::WholeFrame);
        // With WholeFrame a short write returns 0 without reading, so the write count is checked
        // before the acknowledgement.
        if (written < kSerialFrameSize) {
          writeLog(kLineOptions, "COM write error (%d/%d)", written < 0 ? 0 : written, kSerialFrameSize);
          result = kNoReply;
          complete = false;
          break;
        }
        if (blockAck != '0') {
          writeLog(kLineOptions, "COM write ack error");
          result = blockAck == 0 ? kNoReply : kBadReply;
          complete = false;
          break;
        }
        // Only the 20-bit offset field advances by 56; the command and product byte stay.
        // 0x42500000 becomes 0x42500038, then 0x42500070.
        header = (header & ~kSerialOffsetMask) | ((header + kSerialPayloadSize) & kSerialOffsetMask);
      }
      if (complete) writeLog(kLineOptions, "Upgrade OK");
    }
  } else {
    writeLog(kLineOptions, "Synchronisation timeout");
    result = kNoReply;
  }

  // Every path reaches this point, including a synchronisation timeout, so the reboot frame is
  // always sent.
  job->file.reset();
  writeLog(kLineOptions, "Rebooting...");
  // Swaps the command bits for 7 and keeps the offset and product byte. After a timeout the header
  // is still 0, so the frame carries product byte 0.
  header = (header & ~(0xFu << 20)) | (7u << 20);
  putSerialHeader(frame, header);
  std::memset(frame + 4, 'X', kSerialPayloadSize);
  logHexDump("", frame, kSerialFrameSize);
  int written;
  int rebootAck = sendFrameForAck(frame, kSerialFrameSize, 6000, &written);
  // An earlier failure stays the result even when the reboot is acknowledged.
  if (rebootAck == '2') {
    writeLog(kLineOptions, "Success");
  } else {
    writeLog(kLineOptions, "Did not get local ACK for reboot");
    if (result == 0) result = kBadReply;
  }
  // The port returns to 57600 whatever the outcome.
  reconfigure(57600);
  setFirmwareProgress(result);
  writeLog(LogTimestamp, "ThreadFirmwareUploadSigFox ended : ThreadHandleFU=%i\r\n", handle);
}

// Bytes {0x01, 0x02} give 0x0201. Returns false when the seek fails or fewer than two bytes can be
// read.
bool readWord16LE(DataFile& f, int64_t offset, unsigned* value) {
  uint8_t b[2];
  if (!f.seek(offset) || f.read(b, 2) != 2) return false;
  *value = static_cast<unsigned>(b[0] | (b[1] << 8));
  return true;
}

// Progress is set to the block count under workerLock before the thread starts, so a poll right
// after this call sees the full count. If the thread cannot start, progress becomes
// kNoFirmwareResult.
int startWorker(std::shared_ptr<FirmwareJob> job, bool serial) {
  Library& L = lib();
  std::lock_guard<std::mutex> g(L.workerLock);
  L.firmware.progress = job->blockCount;
  if (serial)
    L.firmware.thread = WorkerThread::start([job] { runSerialUpload(job); });
  else
    L.firmware.thread = WorkerThread::start([job] { runModbusUpload(job); });
  if (!L.firmware.thread) {
    L.firmware.progress = kNoFirmwareResult;
    return kBadReply;
  }
  return job->blockCount;
}

int startUpload(const SerialNumber& sn, const std::string& fileName) {
  Library& L = lib();
  {
    std::lock_guard<std::mutex> g(L.workerLock);
    // The thread object of a previous upload is dropped only once that thread has stopped running.
    if (L.firmware.thread && !L.firmware.thread->running()) L.firmware.thread.reset();
  }
  auto job = std::make_shared<FirmwareJob>();
  job->sn = sn;
  uint8_t w[8];
  // Register 0x0006 gives two words: bytes 0-1 hold the product id big-endian and byte 2 holds the
  // variant.
  int r = readRegisters(sn, 0x0006, 2, w, 4);
  if (r < 0) return r;
  if (r != 4) return kBadReply;
  const unsigned productId = static_cast<unsigned>((w[0] << 8) | w[1]);
  const int variant = w[2];
  FileOpenStatus status;

  // The SigFox path reads the id at 120000 and its product byte from the low byte of register
  // 0x700C. It writes zero to 0x5101 and starts the worker without reopening the port.
  if (variant == kSigFoxVariant) {
    job->file = openDataFile(fileName.c_str(), FileMode::ReadShared, &status);
    if (!job->file) return kFileError;
    unsigned id;
    if (!readWord16LE(*job->file, kSigFoxIdOffset, &id) || id != productId) return kImageRejected;
    int64_t size = job->file->size();
    if (checkSerialImageSize(size) != kOk) return kImageRejected;
    // 1000 bytes give (1000 + 55) / 56 = 18 blocks.
    job->blockCount = static_cast<int>((size + kSerialPayloadSize - 1) / kSerialPayloadSize);
    if (!job->file->seek(0)) return kImageRejected;
    r = readRegisters(sn, 0x700C, 1, w, 2);
    if (r < 0) return r;
    if (r != 2) return kBadReply;
    job->productByte = w[1];
    const uint8_t zero[2] = {0, 0};
    r = writeRegisters(sn, 0x5101, zero, 2);
    if (r < 0) return r;
    if (r != 2) return kBadReply;
    return startWorker(job, true);
  }

  // Start 0, end 0x1C000 and id offset 270 apply when register 0x5102 cannot be read in full. A
  // full read supplies both addresses big-endian and takes the id offset from imageIdOffset.
  uint32_t start = 0, end = 0x1C000;
  int idOffset = 270;
  if (readRegisters(sn, 0x5102, 4, w, 8) == 8) {
    start = (uint32_t(w[0]) << 24) | (uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3];
    end = (uint32_t(w[4]) << 24) | (uint32_t(w[5]) << 16) | (uint32_t(w[6]) << 8) | w[7];
    idOffset = imageIdOffset(productId);
  }
  job->file = openDataFile(fileName.c_str(), FileMode::ReadShared, &status);
  if (!job->file) return kFileError;
  unsigned id;
  if (idOffset < 0 || !readWord16LE(*job->file, idOffset, &id) || id != productId) return kImageRejected;
  if (checkModbusImageRange(start, end, job->file->size()) != kOk) return kImageRejected;
  // With the defaults, 0x1C000 / 128 = 896 blocks.
  job->blockCount = static_cast<int>((static_cast<int64_t>(end) - start + 127) / 128);
  job->startAddress = start;
  // The file position starts at start, so block i is read from start + 128*i, matching the address
  // sent with it.
  if (!job->file->seek(start)) return kImageRejected;
  const uint8_t one[2] = {0, 1};
  r = writeRegisters(sn, 0x5000, one, 2);
  if (r < 0) return r;
  if (r != 2) return kBadReply;
  // The device comes back on the USB as a new device in its bootloader.
  deviceClock().sleepMs(kReopenDelayMs);
  reopenRememberedPort();
  return startWorker(job, false);
}

}  // namespace
}  // namespace tqmb

using namespace tqmb;

extern "C" {

int TQ_API TQFirmwareUpload(const unsigned char* inSN, const char* inFileName) {
  SerialNumber sn = SerialNumber::from(inSN);
  const uint8_t* s = sn.b;
  // The file name is read up to 4096 characters; a null name becomes empty.
  std::string name = inFileName ? std::string(inFileName, strnlen(inFileName, 4096)) : std::string();
  BusAdmission rule = admitBusCommand();
  // kNoPort is logged without a worker handle. Any other refusal appends the handle format that
  // workerHandleFormat gives for its code.
  if (rule.code == kNoPort) {
    writeLog(LogTimestamp, "TQFirmwareUpload(inSN=0x%02X%02X%02X%02X, inFileName='%s') return code : %i\r\n", s[0],
             s[1], s[2], s[3], name.c_str(), kNoPort);
    return kNoPort;
  }
  if (rule.code) {
    std::string fmt = "TQFirmwareUpload(inSN=0x%02X%02X%02X%02X, inFileName='%s') return code : %i" +
                      std::string(workerHandleFormat(rule.code)) + "\r\n";
    writeLog(LogTimestamp, fmt.c_str(), s[0], s[1], s[2], s[3], name.c_str(), rule.code, rule.handle);
    return rule.code;
  }
  writeLog(LogTimestamp, "TQFirmwareUpload(inSN=0x%02X%02X%02X%02X, inFileName='%s') \r\n", s[0], s[1], s[2], s[3],
           name.c_str());
  int r = startUpload(sn, name);
  writeLog(LogTimestamp, "Return code : %i\r\n\r\n", r);
  return r;
}

int TQ_API TQFirmwareRemainingRecords(void) {
  int v = takeWorkerProgress(lib().firmware, kNoFirmwareResult);
  // A value of 0 or below is a final result, and a blank line closes its log entry.
  writeLog(LogTimestamp, "TQFirmwareRemainingRecords() return code : %i\r\n%s", v, v <= 0 ? "\r\n" : "");
  return v;
}

}  // extern "C"
