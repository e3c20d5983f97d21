// Two documents rendered on two threads at once, sharing the engine
// settings (and their font lookups): each page comes out as it does when
// rendered alone. Run under the thread sanitizer too.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/ImageCompare.h"
#include "tests/raster_text/TextTestSupport.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/text/";

TEST(TextThreads, TwoDocumentsOnTwoThreadsRenderAsAlone) {
  texttest::installStandardFonts();
  const char* docs[2][3] = {{"base14.pdf", "cid.pdf", "type3.pdf"}, {"ttf.pdf", "cairo.pdf", "modes.pdf"}};
  std::vector<Rgb> alone[2];
  for (int t = 0; t < 2; ++t)
    for (const char* d : docs[t]) {
      Rgb img;
      ASSERT_TRUE(renderPage(dataDir + d, 100, &img)) << d;
      alone[t].push_back(img);
    }
  bool same[2] = {true, true};
  std::thread threads[2];
  for (int t = 0; t < 2; ++t)
    threads[t] = std::thread([&, t] {
      for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 3; ++i) {
          Rgb img;
          if (!renderPage(dataDir + docs[t][i], 100, &img) || img.px != alone[t][i].px) same[t] = false;
        }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}

}  // namespace
