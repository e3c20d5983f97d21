/*
 * Exercises the library's exported commands through DeviceFixture, which supplies a simulated port
 * list, a fake clock and a simulated bus device. The word and bit helpers are checked alone on a
 * plain byte array. In that array words are numbered from 1 and stored high byte first, so word n
 * sits at bytes 2n-2 and 2n-1. The other tests open a port with TQInitCom or openAndScan before
 * issuing bus commands. Several of them point the log at a file with logTo and search its text for
 * the exact call and return-code lines the library writes.
 */
#include <cstring>

#include "device/Log.h"
#include "device/Exports.h"
#include "device/ResultCodes.h"
#include "tests/device/support/DeviceFixture.h"

using namespace simdev;
using namespace tqmb;

namespace {

class CommandsTest : public DeviceFixture {};

// Word 125 sits at bytes 248 and 249, the last pair of a 250-byte buffer. Words 0 and 126 are out
// of range for both reading and writing, and a value must fit in 16 bits, so 0x10000 is refused.
TEST(BufferFunctions, WordsAndBits) {
  uint8_t buf[250] = {0};
  buf[248] = 0x12;
  buf[249] = 0x34;
  EXPECT_EQ(TQGetWordFromBuffer(125, buf), 0x1234);
  // Each case pairs the expected code with the result of a call made while the array is built, so
  // every call runs, in order, before any check.
  struct Case {
    int result;
    int got;
  };
  const Case cases[] = {
      {kBadWordNumber, TQGetWordFromBuffer(126, buf)},
      {kBadWordNumber, TQGetWordFromBuffer(0, buf)},
      {kBadWordValue, TQSetWordIntoBuffer(1, 0x10000, buf)},
      {kBadWordNumber, TQSetWordIntoBuffer(126, 1, buf)},
      {kBadBitNumber, TQGetWordBitFromBuffer(1, 16, buf)},
      {kBadBitNumber, TQSetWordBitIntoBuffer(1, 16, 2, buf)},  // bit number checked first
      {kBadBitValue, TQSetWordBitIntoBuffer(1, 15, 2, buf)},
      {kBadWordNumber, TQSetWordBitIntoBuffer(0, 16, 2, buf)},
  };
  // The streamed pointer difference names a failing case by its index in the array.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.result) << &c - cases;
  EXPECT_EQ(TQSetWordIntoBuffer(2, 0xBEEF, buf), 1);
  EXPECT_EQ(buf[2], 0xBE);
  EXPECT_EQ(buf[3], 0xEF);
  // Bit 0 is the least significant bit: clearing it turns 0xBEEF into 0xBEEE. Clearing bit 15 then
  // gives 0x3EEE, with bit 1 still set.
  EXPECT_EQ(TQSetWordBitIntoBuffer(2, 0, 0, buf), 1);
  EXPECT_EQ(TQGetWordFromBuffer(2, buf), 0xBEEE);
  EXPECT_EQ(TQSetWordBitIntoBuffer(2, 15, 0, buf), 1);
  EXPECT_EQ(TQGetWordBitFromBuffer(2, 15, buf), 0);
  EXPECT_EQ(TQGetWordBitFromBuffer(2, 1, buf), 1);
  EXPECT_EQ(TQGetWordFromBuffer(2, buf), 0x3EEE);
}

// The buffer argument is logged as its first byte plus "...", as it stands after the call: the
// write of 0x1234 into word 1 shows 0x12. A refused bit number logs its numeric code.
TEST_F(CommandsTest, BufferFunctionLogLines) {
  logTo("log.txt");
  uint8_t buf[4] = {0xAB, 0, 0, 0};
  TQSetWordIntoBuffer(1, 0x1234, buf);
  TQGetWordBitFromBuffer(1, 16, buf);
  std::string log = logText();
  EXPECT_NE(log.find("TQSetWordIntoBuffer(inWordNb=1, inWordValue=0x1234, ouData=0x12...) return code : 1\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("TQGetWordBitFromBuffer(inWordNb=1, inWordBitNb=16, inData=0x12...) return code : -16\r\n"),
            std::string::npos);
}

// Without an open port, each bus command returns kNoPort. The two remaining-record queries instead
// return their own codes for there being no measurement-table or firmware result.
TEST_F(CommandsTest, EveryBusCommandNeedsAPort) {
  uint8_t sn[4] = {1, 2, 3, 4}, out[8];
  int type, docks;
  EXPECT_EQ(TQCloseCom(), kNoPort);
  EXPECT_EQ(TQScan(sn), kNoPort);
  EXPECT_EQ(TQDockScan(sn, 1), kNoPort);
  EXPECT_EQ(TQCheckSN(sn, out), kNoPort);
  EXPECT_EQ(TQGetProductInfo(&type, &docks), kNoPort);
  EXPECT_EQ(TQRegisterWrite(sn, 1, out, 2), kNoPort);
  EXPECT_EQ(TQRegisterRead(sn, 1, 1, out, 2), kNoPort);
  EXPECT_EQ(TQEnableCharge(1), kNoPort);
  EXPECT_EQ(TQMeasureTableDownload(sn, path("x.csv").c_str()), kNoPort);
  EXPECT_EQ(TQFirmwareUpload(sn, path("x.bin").c_str()), kNoPort);
  EXPECT_EQ(TQMeasureTableRemainingRecords(), kNoMeasureResult);
  EXPECT_EQ(TQFirmwareRemainingRecords(), kNoFirmwareResult);
}

TEST_F(CommandsTest, InitComAttemptsAndRememberedName) {
  logTo("log.txt");
  // No port open: one attempt, -1 at once, the name still remembered.
  uint64_t t0 = clock.now();
  EXPECT_EQ(TQInitCom("COM8"), kNoPort);
  EXPECT_EQ(clock.now(), t0);
  EXPECT_EQ(lib().rememberedPortName, "COM8");
  EXPECT_EQ(TQInitCom("COM3"), 1);
  EXPECT_EQ(ports.line()->dtr, 0);  // DTR switched off
  // With a port open: closes it, then up to 30 attempts 500 ms apart.
  ports.failOpens(3);
  t0 = clock.now();
  EXPECT_EQ(TQInitCom("COM3"), 1);
  // Three failed opens cost three 500 ms pauses on the fake clock before the fourth attempt
  // succeeds: 3 × 500 = 1500.
  EXPECT_EQ(clock.now() - t0, 1500u);
  ports.failOpens(30);
  // Thirty failures use up every attempt, so the call gives kNoPort.
  EXPECT_EQ(TQInitCom("COM3"), kNoPort);
  EXPECT_FALSE(lib().port);  // a failed open leaves no port
  std::string log = logText();
  // Without a port the call and its result share one line. With a port, the call line, the closing
  // message and the result are written separately, and each result is followed by a blank line.
  EXPECT_NE(log.find("TQInitCom(inComPort='COM8') return code : -1\r\n"), std::string::npos);
  EXPECT_NE(log.find("TQInitCom(inComPort='COM3') \r\n"), std::string::npos);
  EXPECT_NE(log.find("closing the currently openened com\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" return code : 1\r\n\r\n"), std::string::npos);
  EXPECT_NE(log.find("return code : -1\r\n\r\n"), std::string::npos);
}

TEST_F(CommandsTest, ProductInfoAndChargeOnALostPort) {
  ASSERT_EQ(TQInitCom("COM3"), 1);
  int type = -1, docks = -1;
  EXPECT_EQ(TQGetProductInfo(&type, &docks), 1);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(docks, 1);
  // Enabling charge clears DTR and disabling it sets DTR, so the line's DTR is always the inverse
  // of the argument.
  EXPECT_EQ(TQEnableCharge(1), 1);
  EXPECT_EQ(ports.line()->dtr, 0);
  EXPECT_EQ(TQEnableCharge(0), 1);
  EXPECT_EQ(ports.line()->dtr, 1);
  // A lost line makes the command return kPortFailure and drops the library's port, so TQInitCom
  // must run again before the next command.
  ports.line()->lost = true;
  EXPECT_EQ(TQEnableCharge(1), kPortFailure);
  EXPECT_FALSE(lib().port);
  ASSERT_EQ(TQInitCom("COM3"), 1);
  ports.line()->lost = true;
  EXPECT_EQ(TQGetProductInfo(&type, &docks), kPortFailure);
  EXPECT_FALSE(lib().port);
}

TEST_F(CommandsTest, ListComWritesBoundedTextAndLogsTheFirstLine) {
  ports.listed = {{"COM7", "Brisola V3"}, {"COM12", "ZUDA dock (4)"}};
  logTo("log.txt");
  char buf[64];
  // Two entries of 17 and 21 characters, each counting its CR LF, give 38 characters; adding 1 for
  // the NUL gives 39.
  EXPECT_EQ(TQListCom(buf, sizeof buf), 39);
  EXPECT_STREQ(buf, "COM7=Brisola V3\r\nCOM12=ZUDA dock (4)\r\n");
  char small[16];
  std::memset(small, 'Z', sizeof small);
  EXPECT_EQ(TQListCom(small, 16), 16);  // what it wrote plus 1
  // The copy stops at 15 characters plus the NUL, which cuts the first entry just before its CR LF
  // and drops the second entry.
  EXPECT_STREQ(small, "COM7=Brisola V3");
  ports.listed.resize(1);
  // With one entry left, 17 characters plus the NUL give 18.
  EXPECT_EQ(TQListCom(buf, sizeof buf), 18);
  std::string log = logText();
  // In the logged text CR, LF and NUL appear as "(Cr)", "(Lf)" and "(Nul)". Only the first line is
  // shown, followed by "..." when more entries follow.
  EXPECT_NE(log.find("TQListCom(ouData='COM7=Brisola V3(Cr)(Lf)...', inMaxDataLen=64) return code : 39\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("TQListCom(ouData='COM7=Brisola V3(Cr)(Lf)(Nul)', inMaxDataLen=64) return code : 18\r\n"),
            std::string::npos);
  // The whole list is also logged under a "DeviceList:" heading and closed by an indented end
  // marker.
  EXPECT_NE(log.find("DeviceList:\r\n"), std::string::npos);
  EXPECT_NE(log.find("                       end of list\r\n"), std::string::npos);
}

TEST_F(CommandsTest, RegisterReadAndWriteLogLines) {
  uint8_t sn[4];
  openAndScan(sn);
  logTo("log.txt");
  uint8_t data[18];
  for (int i = 0; i < 18; ++i) data[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(TQRegisterWrite(sn, 0x40, data, 18), 18);
  uint8_t out[4];
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), 4);
  std::string log = logText();
  // Only the first 16 written bytes, 00 through 0F, are logged, followed by "..."; the read's data
  // is logged together with its return code.
  EXPECT_NE(log.find("TQRegisterWrite(inSN=0x12345678, inRegAddr=0x0040, inData=0x000102030405060708090A0B0C0D0E0F..., "
                     "inDataLen=18) \r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Return code : 18\r\n\r\n"), std::string::npos);
  EXPECT_NE(log.find("TQRegisterRead(inSN=0x12345678, inRegAddr=0x0040, inWordNb=2, ouData, inMaxDataLen=4) \r\n"),
            std::string::npos);
  EXPECT_NE(log.find("Return code : 4, ouData=0x00010203\r\n\r\n"), std::string::npos);
}

TEST_F(CommandsTest, WriteOfTheSerialBootloaderRegisterReopensThePort) {
  uint8_t sn[4];
  openAndScan(sn);
  // Counting opens before the write lets the reopen show as exactly one more open.
  const int opensBefore = ports.opens();
  const uint8_t one[3] = {0, 1, 0};
  sim.pushFault({Fault::Silence, 0});
  EXPECT_EQ(TQRegisterWrite(sn, 0x5101, one, 2), kNoReply);  // sent, unanswered: re-opened all the same
  EXPECT_EQ(ports.opens(), opensBefore + 1);
  EXPECT_EQ(TQRegisterWrite(sn, 0x5101, one, 3), kBadWriteLength);  // never sent: no re-open
  EXPECT_EQ(ports.opens(), opensBefore + 1);
  EXPECT_TRUE(lib().port);
}

// A length of -5 is refused without logging any data bytes, and a 5000-character name passed to
// the log is cut.
TEST_F(CommandsTest, HostStringsAndLengthsCannotOverrunTheLog) {
  uint8_t sn[4];
  openAndScan(sn);
  logTo("log.txt");
  const uint8_t data[2] = {0xAA, 0xBB};
  EXPECT_EQ(TQRegisterWrite(sn, 0x40, data, -5), kBadWriteLength);
  std::string longName(5000, 'q');
  EXPECT_EQ(TQMeasureTableDownload(sn, longName.c_str()), 0);  // empty table: no file
  TQAddLog(longName.c_str());
  std::string log = logText();
  EXPECT_NE(log.find("inData=0x, inDataLen=-5) "), std::string::npos) << log;
  // The call line is cut at the longest entry text.
  size_t at = log.find("TQMeasureTableDownload(");
  ASSERT_NE(at, std::string::npos);
  // Counting from the call name, the kept text ends with the 'q' at offset kLogTextMax - 1. The
  // next entry's timestamp follows at once, with no line end between them.
  EXPECT_EQ(log.substr(at + kLogTextMax - 1, 11), "q17/05/2024");  // cut, then the next entry
}

}  // namespace
