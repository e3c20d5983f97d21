// The update check's pure parts: the version text, the comparison, the
// updater's command line and the updater's own argument check.
#include <gtest/gtest.h>

#include <string>

#include "viewer/app/Sha256.h"
#include "viewer/app/UpdateVersion.h"
#include "viewer/updater/UpdaterArgs.h"

using pgapp::VersionNumbers;

TEST(UpdateVersion, ParsesTheGroupBeforeTheLastDot) {
  struct Case {
    const char* text;
    bool found;
    VersionNumbers v;
    bool newer;
  } cases[] = {
      {"x-2.2.8195.83.exe", true, {2, 2, 8195, 83}, true},
      {"x-2.2.8195.82.exe", true, {2, 2, 8195, 82}, false},
      {"x-3.0.exe", true, {3, 0, -1, -1}, true},
      {"pagora-2.2.8196.exe", true, {2, 2, 8196, -1}, true},
      {"x-2.2.8195.exe", true, {2, 2, 8195, -1}, false},  // a missing number counts as -1
      {"x-1.9.9999.99.exe", true, {1, 9, 9999, 99}, false},
      {"x-.2.3.exe", true, {2, 3, -1, -1}, true},  // one dot after the stop is skipped
      {"x-1.2.3.4.5.exe", true, {1, 2, 3, 4}, false},  // at most four numbers
      // The scan reaches the first character: a bare version, or one leading letter.
      {"2.2.8195.83", false, {}, false},
      {"v2.2.8195.83.exe", false, {}, false},
      {"noversion", false, {}, false},
      {"x-abc.exe", false, {}, false},
      {".exe", false, {}, false},
      {"", false, {}, false},
      // A number no int holds is refused rather than wrapped.
      {"x-99999999999.1.exe", false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VersionNumbers v = {7, 7, 7, 7};
    EXPECT_EQ(pgapp::parseVersionText(c.text, &v), c.found);
    if (c.found) {
      EXPECT_EQ(v, c.v);
    }
    EXPECT_EQ(pgapp::isNewerVersion(std::string(c.text)), c.newer);
  }
}

TEST(UpdateVersion, BlanksAroundTheAnswerDoNotMatter) {
  EXPECT_EQ(pgapp::trimVersionText("  x-2.2.8195.83.exe\r\n"), "x-2.2.8195.83.exe");
  EXPECT_TRUE(pgapp::isNewerVersion(pgapp::trimVersionText("\tx-2.2.8195.83.exe \n")));
  EXPECT_EQ(pgapp::formatVersion({3, 0, -1, -1}), "3.0");
  EXPECT_EQ(pgapp::formatVersion({2, 2, 8195, 83}), "2.2.8195.83");
}

// Splits a command line the way the Windows C runtime does, so that the test
// checks what the updater will really receive.
static std::vector<std::string> splitCommandLine(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
      size_t slashes = 0;
      while (i < s.size() && s[i] == '\\') ++slashes, ++i;
      if (i < s.size() && s[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, '\\');
        if (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) arg += s[i++];
      }
    }
    out.push_back(arg);
  }
  return out;
}

TEST(UpdateVersion, CommandLineGivesTheUpdaterExactlyItsArguments) {
  const std::string u = "C:\\Users\\Jo Smith\\Temp\\PagoraUpdate-0123456789abcdef0123456789abcdef\\PagoraUpdate.exe";
  const std::string f = "C:\\Program Files\\Pindle Reader\\";  // ends in a backslash
  const std::string m = f + "Pagora.exe";
  std::string cmd = pgapp::buildUpdaterCommandLine(u, {2, 2, 8195, 83}, f, m);
  std::vector<std::string> args = splitCommandLine(cmd);
  ASSERT_EQ(args.size(), 4u) << cmd;
  EXPECT_EQ(args[0], u);
  EXPECT_EQ(args[1], "2.2.8195.83");
  EXPECT_EQ(args[2], f);  // the trailing backslash did not swallow the quote
  EXPECT_EQ(args[3], m + " -d" + u);
  // And the updater accepts what the viewer sends.
  updater::UpdaterArgs a;
  std::string error;
  ASSERT_TRUE(updater::parseUpdaterArgs({args[1], args[2], args[3]}, &a, &error)) << error;
  EXPECT_EQ(a.viewerPath, m);
  EXPECT_EQ(a.copyPath, u);
}

TEST(UpdateVersion, QuotingSurvivesQuotesAndBackslashes) {
  for (const char* s : {"", "plain", "with space", "a\"b", "end\\", "\\\\server\\x\\", "x\\\"y", "tab\there"}) {
    std::vector<std::string> args = splitCommandLine(pgapp::quoteArgument(s));
    ASSERT_EQ(args.size(), 1u) << s;
    EXPECT_EQ(args[0], s);
  }
}

TEST(UpdaterArgs, RefusesWhatTheViewerNeverSends) {
  const std::string f = "C:\\Program Files\\Pindle Reader\\";
  struct Case {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"2.2.8195.83", f, f + "Pagora.exe -dC:\\T\\u.exe"}, true},
      {{"2.2.8195.83", f}, false},
      {{"2.2.8195.83\" & calc", f, f + "Pagora.exe -dC:\\T\\u.exe"}, false},
      {{"2.2.8195.83", "relative", f + "Pagora.exe -dC:\\T\\u.exe"}, false},
      {{"2.2.8195.83", f, "C:\\Windows\\System32\\cmd.exe -dC:\\T\\u.exe"}, false},
      {{"2.2.8195.83", f, f + "..\\..\\Windows\\cmd.exe -dC:\\T\\u.exe"}, false},
      {{"2.2.8195.83", f, f + "sub\\Pagora.exe -dC:\\T\\u.exe"}, false},
      {{"2.2.8195.83", f, f + "readme.txt -dC:\\T\\u.exe"}, false},
      {{"2.2.8195.83", f, f + "Pagora.exe"}, false},
  };
  for (const Case& c : cases) {
    updater::UpdaterArgs a;
    std::string error;
    EXPECT_EQ(updater::parseUpdaterArgs(c.args, &a, &error), c.ok) << (c.args.empty() ? "" : c.args.back());
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(pgapp::Sha256::hexDigest("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(pgapp::Sha256::hexDigest("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(pgapp::Sha256::hexDigest(two.data(), two.size()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million 'a' fed in uneven pieces: the block boundaries are crossed.
  pgapp::Sha256 s;
  std::string piece(997, 'a');
  size_t left = 1000000;
  while (left > 0) {
    size_t n = std::min(left, piece.size());
    s.update(piece.data(), n);
    left -= n;
  }
  auto d = s.finish();
  EXPECT_EQ(d[0], 0xcd);
  EXPECT_EQ(d[31], 0xd0);  // cdc76e5c...04d0
}
