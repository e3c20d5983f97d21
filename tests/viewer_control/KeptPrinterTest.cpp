// The printer settings kept between print commands, over a recording
// release: every handle given up is released once and none is lost, also
// when a quick print without an earlier job finds one handle alone kept.
#include "viewer/control/KeptPrinter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using viewctl::KeptPrinter;

namespace {

std::vector<void*> released;
void recordRelease(void* h) { released.push_back(h); }
void* handle(uintptr_t n) { return reinterpret_cast<void*>(n); }

}  // namespace

TEST(KeptPrinterTest, QuickPrintWithoutAJobAdoptsTheDefaultPrinter) {
  const struct {
    const char* name;
    uintptr_t mode, names;       // kept before (0: none)
    bool answers;                // the default printer's dialog gives 2, 3
    bool asked;
    uintptr_t modeAfter, namesAfter;
    std::vector<void*> released;
  } cases[] = {
      {"device mode alone", 1, 0, true, true, 2, 3, {handle(1)}},
      {"device names alone", 0, 4, true, true, 2, 3, {handle(4)}},
      {"none", 0, 0, true, true, 2, 3, {}},
      {"both (Print Setup)", 1, 4, true, false, 1, 4, {}},
      {"no default printer", 1, 0, false, true, 1, 0, {}},
  };
  for (const auto& c : cases) {
    released.clear();
    KeptPrinter k(recordRelease);
    k.adopt(handle(c.mode), handle(c.names));
    bool asked = false;
    k.completeWith([&](void** mode, void** names) {
      asked = true;
      EXPECT_EQ(nullptr, *mode) << c.name << ": the dialog is handed no kept handle";
      EXPECT_EQ(nullptr, *names) << c.name;
      if (!c.answers) return false;
      *mode = handle(2);
      *names = handle(3);
      return true;
    });
    EXPECT_EQ(c.asked, asked) << c.name;
    EXPECT_EQ(handle(c.modeAfter), k.devMode()) << c.name;
    EXPECT_EQ(handle(c.namesAfter), k.devNames()) << c.name;
    EXPECT_EQ(c.released, released) << c.name;
  }
}

TEST(KeptPrinterTest, DialogAndPrintSetupHandlesTakeTheKeptOnesPlaces) {
  released.clear();
  KeptPrinter k(recordRelease);
  k.adopt(handle(1), handle(2));
  k.adopt(handle(3), nullptr);  // a dialog that returned device mode alone
  EXPECT_EQ(std::vector<void*>{handle(1)}, released);
  EXPECT_EQ(handle(2), k.devNames());
  k.adopt(handle(3), handle(2));  // the same handles again: nothing to release
  EXPECT_EQ(std::vector<void*>{handle(1)}, released);
  k.replace(handle(5), handle(6));  // Print Setup's copies
  EXPECT_EQ((std::vector<void*>{handle(1), handle(3), handle(2)}), released);
  EXPECT_EQ(handle(5), k.devMode());
  EXPECT_EQ(handle(6), k.devNames());
}
