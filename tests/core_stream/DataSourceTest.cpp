// The byte source: local files, "http://" addresses against a loopback
// server run by the test itself, archive entries through a fake loader,
// and temporary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/source/DataSource.h"
#include "engine/core/source/HttpResponse.h"
#include "engine/core/base/GString.h"
#include "tests/core_stream/StreamTestUtil.h"
#include "tests/support/LoopbackServer.h"

namespace {

using pgtest::LoopbackServer;

std::string bodyOf(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('a' + i % 26);
  return s;
}

TEST(DataSourceUrl, ReadsSeeksAndEnds) {
  std::string big = bodyOf(100000);
  LoopbackServer server({{"/doc.pdf", {"200 OK", "", "0123456789"}},
                         {"/big", {"200 OK", "", big}},
                         {"/moved", {"302 Found", "Location: /doc.pdf\r\n", ""}}});
  DataSource ds;
  ASSERT_EQ(1, ds.open(server.url("/doc.pdf").c_str(), "rb"));
  EXPECT_EQ(DataSource::kindUrl, ds.kind());
  EXPECT_EQ('0', ds.getByte());
  ds.pushBack('0');
  EXPECT_EQ(0, ds.tell());
  char buf[32];
  EXPECT_EQ(10, ds.read(buf, 32));
  EXPECT_EQ(-1, ds.getByte());
  EXPECT_EQ(1, ds.seek(-3, 2));
  EXPECT_EQ('7', ds.getByte());
  EXPECT_EQ(0, ds.seek(1, 2));
  EXPECT_EQ(8, ds.tell());
  ds.close();

  // The scheme is matched without regard to case.
  std::string upper = server.url("/big");
  upper.replace(0, 4, "HTTP");
  ASSERT_EQ(1, ds.open(upper.c_str(), "rb"));
  std::string got;
  int c;
  while ((c = ds.getByte()) >= 0) got += char(c);
  EXPECT_EQ(big, got);

  EXPECT_EQ(1, ds.open(server.url("/moved").c_str(), "rb"));
  EXPECT_EQ('0', ds.getByte());
  EXPECT_EQ(0, ds.open(server.url("/missing").c_str(), "rb"));
  EXPECT_EQ(DataSource::kindNone, ds.kind());
  EXPECT_EQ(-1, ds.getByte());
  EXPECT_EQ(std::set<std::string>{"ZPDFLib"}, server.agents());
}

TEST(DataSourceUrl, UnreachableAddressesFailToOpen) {
  int port;
  {
    LoopbackServer gone({});
    port = std::stoi(gone.url("").substr(17));
  }
  DataSource ds;
  EXPECT_EQ(0, ds.open(("http://127.0.0.1:" + std::to_string(port) + "/x").c_str(), "rb"));
  EXPECT_EQ(0, ds.openResult());
}

TEST(HttpResponse, Cases) {
  struct Case {
    const char* raw;
    HttpOutcome outcome;
    const char* bodyOrLocation;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", HttpOutcome::ok, "abc"},
      {"HTTP/1.1 200 OK\r\n\r\nabcdef", HttpOutcome::ok, "abcdef"},
      {"HTTP/1.0 204 No Content\n\n", HttpOutcome::ok, ""},
      {"HTTP/1.0 200 OK\r\ncontent-length:   2  \r\n\r\nabc", HttpOutcome::ok, "ab"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc", HttpOutcome::failed, ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nabc", HttpOutcome::failed, ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", HttpOutcome::failed, ""},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc", HttpOutcome::failed, ""},
      {"HTTP/1.0 301 Moved\r\nLocation: http://x/y\r\n\r\n", HttpOutcome::redirect, "http://x/y"},
      {"HTTP/1.0 302 Found\r\n\r\n", HttpOutcome::failed, ""},
      {"HTTP/1.0 404 Not Found\r\n\r\nnope", HttpOutcome::failed, ""},
      {"HTTP/1.0 2x0 OK\r\n\r\n", HttpOutcome::failed, ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n", HttpOutcome::failed, ""},  // no end of head
      {"ICY 200 OK\r\n\r\nabc", HttpOutcome::failed, ""},
      {"", HttpOutcome::failed, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> body;
    std::string location;
    EXPECT_EQ(c.outcome, parseHttpResponse(c.raw, &body, &location)) << c.raw;
    std::string got = c.outcome == HttpOutcome::redirect ? location : std::string(body.begin(), body.end());
    EXPECT_EQ(c.bodyOrLocation, got) << c.raw;
  }
}

// In-memory archive entries for the archive-entry kind.
bool fakeArchive(const char* archive, const char* entry, std::vector<uint8_t>* out) {
  if (std::strcmp(archive, "C:\\tmp\\data.arc") != 0) return false;
  if (std::strcmp(entry, "CMap\\Ten") == 0) {
    const char* ten = "ABCDEFGHIJ";
    out->assign(ten, ten + 10);
    return true;
  }
  if (std::strcmp(entry, "Lines") == 0) {
    const char* lines = "A\r\nB\rC";
    out->assign(lines, lines + 6);
    return true;
  }
  return false;
}

class DataSourceArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DataSource::archiveEntryLoader();
    DataSource::setArchiveEntryLoader(fakeArchive);
  }
  void TearDown() override { DataSource::setArchiveEntryLoader(saved_); }
  DataSource::ArchiveEntryLoader saved_ = nullptr;
};

TEST(DataSourceArchiveFile, ReadsEntriesOfARealArchive) {
  std::string archive = std::string(PG_TEST_DATA_DIR) + "/archive/stored.zpa";
  DataSource ds;
  ASSERT_EQ(1, ds.open((archive + " ext:hello.txt").c_str(), "rb"));
  char buf[64];
  ASSERT_EQ(16, ds.read(buf, 64));
  EXPECT_EQ("Hello, archive!\n", std::string(buf, 16));
  // Names are compared without regard to case.
  ASSERT_EQ(1, ds.open((archive + " ext:DOCS\\EMPTY.TXT").c_str(), "rb"));
  EXPECT_EQ(-1, ds.getByte());
  EXPECT_EQ(0, ds.open((archive + " ext:docs\\missing.txt").c_str(), "rb"));
  EXPECT_EQ(0, ds.open((std::string(PG_TEST_DATA_DIR) + "/archive/notarchive.bin ext:hello.txt").c_str(), "rb"));
  EXPECT_EQ(DataSource::kindNone, ds.kind());
}

// An entry of the right name that does not extract (its data fails the CRC)
// does not end the search: the good copy after it is read.
TEST(DataSourceArchiveFile, DamagedCopyIsPassedOverForTheGoodOne) {
  const std::string archive = std::string(PG_TEST_DATA_DIR) + "/archive/";
  DataSource ds;
  ASSERT_EQ(1, ds.open((archive + "twocopies.zpa ext:Maps\\Twice.txt").c_str(), "rb"));
  std::string all;
  for (int c; (c = ds.getByte()) >= 0;) all += char(c);
  EXPECT_EQ("the good second copy\n", all);
  ds.close();
  // A damaged entry alone still fails the open.
  EXPECT_EQ(0, ds.open((archive + "badcrc.zpa ext:bad.txt").c_str(), "rb"));
  EXPECT_EQ(DataSource::kindNone, ds.kind());
}

TEST_F(DataSourceArchive, TenByteEntry) {
  DataSource ds;
  ASSERT_EQ(1, ds.open("C:\\tmp\\data.arc ext:CMap\\Ten", "rb"));
  EXPECT_EQ(DataSource::kindArchiveEntry, ds.kind());
  std::string all;
  int c;
  while ((c = ds.getByte()) >= 0) all += char(c);
  EXPECT_EQ("ABCDEFGHIJ", all);
  EXPECT_EQ(1, ds.seek(0, 2));
  EXPECT_EQ(10, ds.tell());
  EXPECT_EQ(1, ds.seek(4, 0));
  EXPECT_EQ('E', ds.getByte());
  EXPECT_EQ(0, ds.seek(11, 0));
  EXPECT_EQ(5, ds.tell());
  EXPECT_EQ(0, ds.seek(-1, 0));
  EXPECT_EQ(0, ds.seek(INT64_MIN, 1));
  EXPECT_EQ(0, ds.seek(INT64_MAX, 1));
  EXPECT_EQ(0, ds.seek(0, 3));
  ASSERT_EQ(1, ds.seek(8, 0));
  char buf[100];
  EXPECT_EQ(2, ds.read(buf, 100));
  // Push-back works on entries too, also for a byte that was not there.
  ds.pushBack('J');
  EXPECT_EQ(9, ds.tell());
  EXPECT_EQ('J', ds.getByte());
  ds.pushBack('x');
  EXPECT_EQ(1, ds.read(buf, 100));
  EXPECT_EQ('x', buf[0]);
  // Nothing is written to an entry.
  EXPECT_EQ(0, ds.write("a", 1));
  EXPECT_EQ('a', ds.putByte('a'));
  ds.close();
  EXPECT_EQ(-1, ds.getByte());
  EXPECT_EQ(0, ds.tell());
  EXPECT_EQ(1, ds.openResult());  // close leaves the open result as it was
}

TEST_F(DataSourceArchive, NameRules) {
  DataSource ds;
  struct Case {
    const char* name;
    int ok;
  } cases[] = {
      {"C:\\tmp\\data.arc ext:cmap\\ten", 0},  // the fake loader matches exactly
      {"ext:CMap\\Ten", 0},                    // no byte before "ext:"
      {"C:\\tmp\\data.arc ext:Nothing", 0},
      {"C:\\tmp\\data.arcXext:CMap\\Ten", 1},  // the byte before "ext:" is dropped, whatever it is
      {"http://127.0.0.1:9/context:x", 0},     // "ext:" is tested first: an archive name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ok, ds.open(c.name, "rb")) << c.name;
    EXPECT_EQ(c.ok ? DataSource::kindArchiveEntry : DataSource::kindNone, ds.kind()) << c.name;
  }
  DataSource::setArchiveEntryLoader(nullptr);
  EXPECT_EQ(0, ds.open("C:\\tmp\\data.arc ext:CMap\\Ten", "rb"));  // no loader at all
}

TEST_F(DataSourceArchive, ReadLine) {
  DataSource ds;
  ASSERT_EQ(1, ds.open("C:\\tmp\\data.arc ext:Lines", "rb"));
  char buf[3];
  ASSERT_NE(nullptr, ds.readLine(buf, 3));
  EXPECT_STREQ("A\r", buf);  // no room for the LF: it is pushed back
  ASSERT_NE(nullptr, ds.readLine(buf, 3));
  EXPECT_STREQ("\n", buf);
  char big[16];
  ASSERT_NE(nullptr, ds.readLine(big, 16));
  EXPECT_STREQ("B\r", big);
  ASSERT_NE(nullptr, ds.readLine(big, 16));
  EXPECT_STREQ("C", big);
  EXPECT_EQ(nullptr, ds.readLine(big, 16));
  EXPECT_EQ(nullptr, ds.readLine(big, 1));
}

class LocalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    GString* name = nullptr;
    DataSource w;
    ASSERT_EQ(1, openTempDataSource(&name, &w, "wb", ".txt"));
    path_ = name->cString();
    delete name;
    EXPECT_EQ(7, w.write("A\r\nBCDE", 7));
    EXPECT_EQ('\n', w.putByte('\n'));
    w.close();
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(LocalFile, ReadSeekPushBackAndLines) {
  DataSource ds;
  ASSERT_EQ(1, ds.open(path_.c_str(), "rb"));
  EXPECT_EQ(DataSource::kindFile, ds.kind());
  char buf[3];
  ASSERT_NE(nullptr, ds.readLine(buf, 3));
  EXPECT_STREQ("A\r", buf);
  EXPECT_EQ('\n', ds.getByte());  // the LF was pushed back
  char line[80];
  EXPECT_STREQ("BCDE\n", ds.readLine(line, 80));
  EXPECT_EQ(nullptr, ds.readLine(line, 80));
  EXPECT_EQ(1, ds.seek(-2, 2));
  EXPECT_EQ(6, ds.tell());
  EXPECT_EQ('E', ds.getByte());
  EXPECT_EQ(0, ds.seek(0, 7));
  ds.close();
  EXPECT_EQ(0, ds.open((path_ + ".does-not-exist").c_str(), "rb"));
  EXPECT_EQ(0, ds.read(line, 10));
}

// A file read for reading only goes through the source's own buffer: every
// mix of reads across its blocks, seeks (back, forward, past the end, from
// the end), single bytes and push-backs gives what the bytes say.
TEST(LocalFileBuffered, MatchesTheBytesUnderRandomAccess) {
  GString* name = nullptr;
  DataSource w;
  ASSERT_EQ(1, openTempDataSource(&name, &w, "wb", ".bin"));
  std::string path = name->cString();
  delete name;
  std::string bytes(50001, '\0');
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (char& c : bytes) c = char(next());
  ASSERT_EQ(int(bytes.size()), w.write(bytes.data(), int(bytes.size())));
  w.close();

  DataSource ds;
  ASSERT_EQ(1, ds.open(path.c_str(), "rb"));
  EXPECT_EQ(int64_t(bytes.size()), ds.size());
  const int64_t n = int64_t(bytes.size());
  int64_t pos = 0;
  std::vector<uint8_t> got(40000);
  bool lastRead = false;  // one byte of push-back, after a read
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const bool justRead = lastRead;
    lastRead = false;
    switch (next() % 5) {
      case 0: {  // seek anywhere, a little past the end included
        int origin = int(next() % 3);
        int64_t target = int64_t(next() % uint32_t(n + 20));
        int64_t offset = origin == 0 ? target : origin == 1 ? target - ds.tell() : target - n;
        ASSERT_EQ(1, ds.seek(offset, origin));
        pos = target;
        break;
      }
      case 1: {  // a read of up to 40,000 bytes
        int want = int(next() % (step % 7 == 0 ? 40000 : 300)) + 1;
        int expect = int(std::max<int64_t>(0, std::min<int64_t>(want, n - pos)));
        ASSERT_EQ(expect, ds.read(got.data(), want));
        ASSERT_EQ(0, std::memcmp(got.data(), bytes.data() + pos, size_t(expect)));
        pos += expect;
        lastRead = expect > 0;
        break;
      }
      case 2:
        ASSERT_EQ(pos < n ? int(uint8_t(bytes[size_t(pos)])) : -1, ds.getByte());
        lastRead = pos < n;
        if (pos < n) ++pos;
        break;
      case 3:  // the byte just read goes back
        if (justRead) {
          ds.pushBack(uint8_t(bytes[size_t(pos - 1)]));
          --pos;
        }
        break;
      default:
        ASSERT_EQ(pos, ds.tell());
    }
  }
  // A byte that was not the one read is pushed back too, and read first.
  ASSERT_EQ(1, ds.seek(10, 0));
  ds.pushBack('#');
  EXPECT_EQ(9, ds.tell());
  EXPECT_EQ('#', ds.getByte());
  EXPECT_EQ(int(uint8_t(bytes[10])), ds.getByte());
  EXPECT_EQ(0, ds.seek(-1, 0));
  EXPECT_EQ(0, ds.seek(-n - 1, 2));
  EXPECT_EQ(11, ds.tell());
  ds.close();
  std::remove(path.c_str());
}

TEST(TempDataSource, NamesAreFreshAndCarryTheSuffix) {
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) {
    GString* name = nullptr;
    DataSource ds;
    ASSERT_EQ(1, openTempDataSource(&name, &ds, "wb", ".pfb"));
    std::string n = name->cString();
    delete name;
    EXPECT_EQ(".pfb", n.substr(n.size() - 4));
    EXPECT_TRUE(names.insert(n).second);
    EXPECT_EQ(3, ds.write("abc", 3));
    ds.close();
  }
  for (const std::string& n : names) {
    DataSource r;
    ASSERT_EQ(1, r.open(n.c_str(), "rb"));
    char buf[8];
    EXPECT_EQ(3, r.read(buf, 8));
    r.close();
    std::remove(n.c_str());
  }
}

}  // namespace
