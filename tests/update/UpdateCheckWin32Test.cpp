// The update check's system side under Wine: the fetch against a loopback
// server (started around this program by with-version-server.sh), and the
// updater extracted, checked and started (a recorder stands in for it).
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "viewer/app/Sha256.h"
#include "viewer/app/StartupRules.h"
#include "viewer/app/UpdateAlert.h"
#include "viewer/app/UpdateCheck.h"

namespace {

constexpr UINT kDone = WM_APP + 7;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs one fetch and pumps messages until its message arrives.
pgapp::FetchOutcome fetch(const std::string& address) {
  HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  EXPECT_TRUE(w != nullptr);
  pgapp::VersionFetch f(address, "Reader\\2.2");
  EXPECT_TRUE(f.start(w, kDone));
  EXPECT_FALSE(f.start(w, kDone));  // one at a time
  MSG m;
  bool done = false;
  DWORD began = GetTickCount();
  while (!done && GetTickCount() - began < 60000) {
    // Blocks in GetMessage as the user interface would: the fetch must not.
    if (GetMessageA(&m, nullptr, 0, 0) <= 0) break;
    if (m.message == kDone && m.hwnd == w) done = true;
    DispatchMessageA(&m);
  }
  EXPECT_TRUE(done) << address;
  EXPECT_FALSE(f.running());
  pgapp::FetchOutcome out = f.outcome();
  DestroyWindow(w);
  return out;
}

}  // namespace

TEST(UpdateFetch, AnswersOfTheServer) {
  std::string server = env("PG_VERSION_SERVER");
  if (server.empty()) GTEST_SKIP() << "run through with-version-server.sh";
  struct Case {
    const char* path;
    bool reached, found, newer;
  } cases[] = {
      {"/v83", true, true, true},   {"/v82", true, true, false},   {"/v3", true, true, true},
      {"/bare", true, false, false}, {"/lead", true, false, false}, {"/big", false, false, false},
      {"/missing", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    pgapp::FetchOutcome o = fetch(server + c.path);
    EXPECT_EQ(o.reached, c.reached);
    EXPECT_EQ(o.found, c.found);
    EXPECT_EQ(o.found && pgapp::isNewerVersion(o.version), c.newer);
  }
  pgapp::FetchOutcome v3 = fetch(server + "/v3");
  EXPECT_EQ(v3.version, (pgapp::VersionNumbers{3, 0, -1, -1}));
  // Nothing listens: refused at once, reported as not reached.
  EXPECT_FALSE(fetch(env("PG_REFUSED_ADDRESS")).reached);
}

// How the server's last stalled answer went: "streaming", "dropped" (the
// client closed the connection) or "finished" (the server ended it).
std::string slowAnswerState(const std::string& server) {
  std::string text;
  HINTERNET session = InternetOpenA("state", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!session) return text;
  if (HINTERNET r = InternetOpenUrlA(session, (server + "/slow-state").c_str(), nullptr, 0,
                                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)) {
    char buf[64];
    DWORD got = 0;
    while (InternetReadFile(r, buf, sizeof buf, &got) && got > 0) text.append(buf, got);
    InternetCloseHandle(r);
  }
  InternetCloseHandle(session);
  return text;
}

// The owner goes away while the worker waits on an answer that stalls: the
// destructor returns while the answer still stalls (not when it ends), and
// the worker, which ends on its own, never touches the owner.
TEST(UpdateFetch, AStalledAnswerEndsAndAnOwnerMayLeaveEarly) {
  std::string server = env("PG_VERSION_SERVER");
  if (server.empty()) GTEST_SKIP() << "run through with-version-server.sh";
  {
    HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    pgapp::VersionFetch f(server + "/slow", "Reader\\2.2");
    ASSERT_TRUE(f.start(w, kDone));
    std::string state;
    for (int i = 0; i < 1000 && (state = slowAnswerState(server)) != "streaming"; ++i) Sleep(20);
    ASSERT_EQ("streaming", state) << "the answer has begun";
    DestroyWindow(w);
  }
  std::string left = slowAnswerState(server);
  EXPECT_TRUE(left == "streaming" || left == "dropped") << left << ": the owner left only when the answer ended";
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, kDone, kDone, PM_REMOVE)) << "nothing reaches the owner";
}

class UpdaterCopy : public ::testing::Test {
protected:
  void SetUp() override {
    archive_ = readFile(PG_RECORDER_ARCHIVE);
    std::vector<char> exe = readFile(PG_RECORDER_EXE);
    ASSERT_FALSE(archive_.empty());
    ASSERT_FALSE(exe.empty());
    digest_ = pgapp::Sha256::hexDigest(exe.data(), exe.size());
  }
  std::vector<char> archive_;
  std::string digest_;
};

TEST_F(UpdaterCopy, AWrongDigestLeavesNothingBehind) {
  pgapp::PreparedUpdater u;
  std::string error, wrong = digest_;
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  EXPECT_FALSE(u.extract(archive_.data(), archive_.size(), wrong, &error));
  EXPECT_NE(error.find("digest"), std::string::npos) << error;
  EXPECT_FALSE(u.ready());
  EXPECT_TRUE(u.path().empty());
  EXPECT_TRUE(u.folder().empty());
  // A damaged archive is refused too.
  std::vector<char> cut(archive_.begin(), archive_.begin() + long(archive_.size() / 2));
  EXPECT_FALSE(u.extract(cut.data(), cut.size(), digest_, &error));
  EXPECT_FALSE(u.ready());
  EXPECT_FALSE(u.start("\"x\""));
}

TEST_F(UpdaterCopy, StartsWithExactlyTheArgumentsMade) {
  pgapp::PreparedUpdater u;
  std::string error;
  ASSERT_TRUE(u.extract(archive_.data(), archive_.size(), digest_, &error)) << error;
  ASSERT_TRUE(u.ready());
  const std::string& path = u.path();
  std::string folder = u.folder();
  EXPECT_EQ(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  // The restarted viewer's "-d" accepts exactly this copy for deletion.
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  EXPECT_TRUE(pgapp::isUpdaterCopy(path, temp)) << path;
  // Held against writes until it is started.
  HANDLE w = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  EXPECT_EQ(w, INVALID_HANDLE_VALUE);
  if (w != INVALID_HANDLE_VALUE) CloseHandle(w);

  std::string record = std::string(temp) + "pg-argv-record-" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileA(record.c_str());
  SetEnvironmentVariableA("PG_ARGV_RECORD", record.c_str());
  const std::string f = "C:\\Program Files\\Pindle Reader\\";
  const std::string m = f + "Pagora.exe";
  std::string cmd = pgapp::buildUpdaterCommandLine(path, {2, 2, 8195, 83}, f, m);
  std::string started = path;
  ASSERT_TRUE(u.start(cmd));
  std::vector<char> got;
  for (int i = 0; i < 200 && got.empty(); ++i) {
    Sleep(50);
    got = readFile(record);
  }
  std::string text(got.begin(), got.end());
  EXPECT_EQ(text, started + "\n2.2.8195.83\n" + f + "\n" + m + " -d" + started + "\n");
  DeleteFileA(record.c_str());
  for (int i = 0; i < 100 && !DeleteFileA(started.c_str()); ++i) Sleep(50);
  RemoveDirectoryA(folder.c_str());
}

namespace {

struct TimerSeen {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  int calls = 0;
} timerSeen;

UINT_PTR WINAPI recordTimer(HWND w, UINT_PTR id, UINT period, TIMERPROC) {
  timerSeen = TimerSeen{w, id, period, timerSeen.calls + 1};
  return id;
}

}  // namespace

// The frame's check runs on timer 110 every two minutes, from the frame's
// creation until it goes.
TEST(UpdateMonitor, ChecksEveryTwoMinutesWhileTheFrameLives) {
  HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, w);
  pgapp::UpdateMonitor recorded;
  recorded.attach(w, recordTimer);
  EXPECT_EQ(1, timerSeen.calls);
  EXPECT_EQ(w, timerSeen.window);
  EXPECT_EQ(110u, timerSeen.id);
  EXPECT_EQ(120000u, timerSeen.period);
  recorded.detach();
  // With the system's timer: there while attached, gone after.
  pgapp::UpdateMonitor m;
  m.attach(w);
  EXPECT_TRUE(KillTimer(w, 110));
  m.attach(w);
  m.detach();
  EXPECT_FALSE(KillTimer(w, 110));
  DestroyWindow(w);
}
