/*
 * Checks the library's log writer through DeviceFixture; every entry stamped in these tests reads
 * kStamp. Entries come from writeLog and writeLogBytes with option flags, and from the exported
 * TQLog and TQAddLog. TQLog picks the file and its size limit and logs its own call. When the
 * limit is reached, the full file moves to a ".0" copy. That check runs only before a limited
 * entry is written, so the entry that crosses the limit still goes in whole.
 */
#include "device/DataFile.h"
#include "device/Log.h"
#include "tests/device/support/DeviceFixture.h"

using namespace simdev;
using namespace tqmb;

namespace {

class LogTest : public DeviceFixture {};

const char kStamp[] = "17/05/2024 09:08:07 ";

TEST_F(LogTest, EntryOptionsBuildTheLine) {
  logTo("log.txt");
  const std::string start = logText();
  const uint8_t bytes[] = {0x01, 0xAB, 0xFF};
  // LogTimestamp adds the stamp, and LogTx or LogRx adds " TX:" or " RX:" before the bytes, each
  // in lowercase hex followed by a space. LogLineEnd adds CR LF; with no flags the text goes in
  // bare.
  writeLogBytes(LogTimestamp | LogTx | LogLineEnd, bytes, 3);
  writeLogBytes(LogTimestamp | LogRx, bytes, 2);
  writeLog(LogUnlimited, "(%i ms %s)\r\n", 12, "");
  writeLog(0, "plain");
  EXPECT_EQ(logText().substr(start.size()),
            std::string(kStamp) + " TX:01 ab ff \r\n" + kStamp + " RX:01 ab (12 ms )\r\nplain");
}

// The limit is compared with what the file already holds before writing: 999 is under 1000, so the
// entry goes in even though it carries the file past 1000 bytes.
TEST_F(LogTest, RotatesAtTheLimitOnlyBeforeTheNextEntry) {
  const std::string name = path("log.txt");
  {
    std::ofstream f(name, std::ios::binary);
    f << std::string(999, 'a');
  }
  TQLog(name.c_str(), 1000);  // its own line goes in whole: 999 < 1000
  std::string first = logText();
  EXPECT_EQ(first.substr(0, 999), std::string(999, 'a'));
  EXPECT_EQ(first.substr(999), std::string(kStamp) + "TQLog(inFileName='" + name + "', inFileSize=1000)\r\n");
  EXPECT_FALSE(std::filesystem::exists(name + ".0"));

  TQAddLog("next");  // the file is full: it moves to the copy first
  EXPECT_EQ(readFile(name + ".0"), first);
  EXPECT_EQ(logText(), std::string(kStamp) + "next\r\n");
}

// Entries written with LogUnlimited skip the size check, so they neither rotate the file nor are
// refused, however far past the limit it is.
TEST_F(LogTest, UnlimitedEntriesPassTheLimitWithoutRotating) {
  const std::string name = path("log.txt");
  {
    std::ofstream f(name, std::ios::binary);
    f << std::string(2000, 'b');
  }
  TQLog(name.c_str(), 1000);  // full already: its line rotates the file
  const std::string afterRotation = logText();
  TQLog(name.c_str(), 10);  // same name: limit only, no new line
  writeLog(LogUnlimited, "u1");
  writeLog(LogUnlimited, "u2");
  EXPECT_EQ(logText(), afterRotation + std::string(kStamp) + "TQLog(inFileName='" + name + "', inFileSize=10)\r\n" + "u1u2");
  TQAddLog("limited");  // above the limit: rotates
  EXPECT_EQ(logText(), std::string(kStamp) + "limited\r\n");
}

TEST_F(LogTest, SwitchingFilesAndOff) {
  const std::string a = path("a.txt"), b = path("b.txt");
  TQLog(a.c_str(), 5000);
  TQLog(a.c_str(), 6000);
  const std::string line = "TQLog(inFileName='" + a + "', inFileSize=";
  EXPECT_EQ(countOf(readFile(a), line + "5000)"), 1u);
  EXPECT_EQ(countOf(readFile(a), line + "6000)"), 1u);
  // The later call's limit replaces the earlier one.
  EXPECT_EQ(logSizeLimit(), 6000);

  TQLog(b.c_str(), 7000);  // to the old and to the new file
  const std::string toB = "TQLog(inFileName='" + b + "', inFileSize=7000)";
  EXPECT_EQ(countOf(readFile(a), toB), 1u);
  EXPECT_EQ(countOf(readFile(b), toB), 1u);

  TQLog(b.c_str(), 0);  // the line goes to the old file, then silence
  EXPECT_EQ(countOf(readFile(b), "inFileSize=0)"), 1u);
  const std::string before = readFile(b);
  TQAddLog("not written");
  EXPECT_EQ(readFile(b), before);
  EXPECT_FALSE(logIsOn());
}

// Only the first 256 characters are kept: the 'y' at index 255 is the last of them.
TEST_F(LogTest, AddLogKeepsTheFirst256Characters) {
  logTo("log.txt");
  const std::string start = logText();
  std::string text(300, 'x');
  text[255] = 'y';
  TQAddLog(text.c_str());
  EXPECT_EQ(logText().substr(start.size()), std::string(kStamp) + std::string(255, 'x') + "y\r\n");
}

TEST_F(LogTest, LongNamesAreCutTo255Characters) {
  std::string longName = path(std::string(200, 'n'));
  // Padding to a multiple of 300 makes the name at least 300 characters long, always over the 255
  // that are kept.
  longName += std::string(300 - longName.size() % 300, 'm');
  TQLog(longName.c_str(), 0);
  EXPECT_EQ(logFileName(), longName.substr(0, 255));
}

// Bytes are dumped 16 to a line, each line with its own stamp, as two-digit lowercase hex
// separated by spaces; 60 bytes give three full lines and one of 12. A header ending in CR LF
// stands on its own line, while one without a line end carries the bytes on the same line.
TEST_F(LogTest, HexDumpLines) {
  logTo("log.txt");
  const std::string start = logText();
  uint8_t bytes[60];
  for (int i = 0; i < 60; ++i) bytes[i] = static_cast<uint8_t>(i);
  logHexDump("FRM 1\r\n", bytes, 60);
  const uint8_t ack = 0x30;
  logHexDump("ACK: ", &ack, 1);
  std::string expect = std::string(kStamp) + "FRM 1\r\n";
  for (int line = 0; line < 4; ++line) {
    expect += kStamp;
    for (int i = line * 16; i < 60 && i < line * 16 + 16; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, i % 16 ? " %02x" : "%02x", i);
      expect += hex;
    }
    expect += "\r\n";
  }
  expect += std::string(kStamp) + "ACK: 30\r\n";
  EXPECT_EQ(logText().substr(start.size()), expect);
}

// While another handle holds the file exclusively, the entry is retried with pauses and then
// dropped. The bounds accept any total wait from 500 ms up to just under 5 s.
TEST_F(LogTest, LockedFileDropsTheEntryAfterAboutASecond) {
  logTo("log.txt");
  const std::string before = logText();
  FileOpenStatus status;
  auto holder = openDataFile(path("log.txt").c_str(), FileMode::OpenOrCreateExclusive, &status);
  ASSERT_TRUE(holder);
  // The retries' pauses go by the library's clock, here the fake one.
  const uint64_t t0 = clock.now();
  TQAddLog("dropped");
  const uint64_t waited = clock.now() - t0;
  EXPECT_GE(waited, 500u);
  EXPECT_LT(waited, 5000u);
  // Once the handle is released the next entry goes in, and nothing of the dropped one appears.
  holder.reset();
  TQAddLog("kept");
  EXPECT_EQ(logText(), before + kStamp + "kept\r\n");
}

}  // namespace
