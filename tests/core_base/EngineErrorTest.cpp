/*
 * Checks that engine errors go to stderr as one line each, "Error (pos): text", with the position
 * part dropped for a negative position. It also checks that a silence query installed through the
 * hook suppresses them, and that formatting keeps long messages whole.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/base/EngineError.h"

namespace {

bool gSilenced = false;
bool silencedFlag() { return gSilenced; }

struct HookGuard {
  // Clears the hook when the test scope ends, so a test that leaves early still does not silence
  // the tests after it.
  ~HookGuard() { setEngineErrorsSilencedQuery(nullptr); }
};

TEST(EngineError, WritesLinesToStderr) {
  testing::internal::CaptureStderr();
  reportEngineError(12, "x");
  reportEngineError(-1, "x");
  reportEngineError(0, "Couldn't open text file '%s' (%d)", "a.txt", 3);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "Error (12): x\nError: x\nError (0): Couldn't open text file 'a.txt' (3)\n");
}

TEST(EngineError, SilencedBySettingsQuery) {
  HookGuard guard;
  setEngineErrorsSilencedQuery(&silencedFlag);
  gSilenced = true;
  testing::internal::CaptureStderr();
  reportEngineError(5, "hidden");
  // The query is asked at each report, so flipping the flag takes effect at once.
  gSilenced = false;
  reportEngineError(6, "shown");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "Error (6): shown\n");
  EXPECT_FALSE(engineErrorsSilenced());
  setEngineErrorsSilencedQuery(nullptr);
  EXPECT_FALSE(engineErrorsSilenced());
}

std::string line(int pos, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = formatEngineErrorLine(pos, format, args);
  va_end(args);
  return s;
}

TEST(EngineError, LongMessagesAreWhole) {
  std::string big(5000, 'm');
  EXPECT_EQ(line(-7, "%s!", big.c_str()), "Error: " + big + "!");
  EXPECT_EQ(line(2147483647, "%.2f", 1.5), "Error (2147483647): 1.50");
}

}  // namespace
