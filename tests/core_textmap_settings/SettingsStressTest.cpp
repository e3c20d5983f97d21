// Many threads on one settings object: getters and setters, the CMap cache
// (with usecmap re-entering it), the output-map and Unicode-table caches.
// Run under ThreadSanitizer by tests/core_textmap_settings/run-tsan.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/core/base/GString.h"

namespace {

// Same path rule as the other map fixtures, under PG_TEST_DATA_DIR/maps.
std::string stressFixture(const std::string& rel) { return std::string(PG_TEST_DATA_DIR) + "/maps/" + rel; }

TEST(SettingsStress, ThreadsShareSettingsAndCaches) {
  EngineSettings settings;
  // The settings object is installed as the global theEngineSettings for this test, so anything
  // that reads the global during the run sees it. The previous pointer is restored after all
  // threads have joined.
  EngineSettings* previous = theEngineSettings;
  theEngineSettings = &settings;
  GString coll("Test-Coll"), dir(stressFixture("cmap/Test-Coll").c_str());
  settings.addCMapDir(&coll, &dir);
  GString cidFile(stressFixture("other/Test-Coll-cid2uni").c_str());
  settings.setCIDToUnicodeFile(&coll, &cidFile);
  GString mapFile(stressFixture("other/TestMap").c_str());
  const char* encodings[] = {"E1", "E2", "E3", "E4", "E5", "E6"};
  // Six names registered to one file give six cache keys for the same map data.
  for (const char* e : encodings) {
    GString name(e);
    settings.setUnicodeMapFile(&name, &mapFile);
  }

  const int rounds = 300;
  // Worker threads only increment this atomic counter; the single EXPECT on it runs after every
  // thread has joined.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;

  // CMap users: more distinct maps than the cache holds, so entries are
  // evicted while other threads still hold them.
  for (int t = 0; t < 3; ++t) {
    // Adding t to the index makes the three threads ask for different names in the same round.
    // Each map is released after one lookup, and only the Range-H result is checked against a
    // fixed CID.
    threads.emplace_back([&, t] {
      const char* names[] = {"Range-H", "User-V", "Cycle-A", "Base-H", "Wide-H", "Identity-V"};
      for (int i = 0; i < rounds; ++i) {
        GString name(names[(i + t) % 6]);
        CodeToCidMap* m = settings.getCodeToCidMap(&coll, &name);
        if (!m) {
          ++failures;
          continue;
        }
        const uint8_t code[] = {0x81, 0x41};
        int used;
        uint32_t cid = m->lookup(code, 2, &used);
        if (!std::strcmp(names[(i + t) % 6], "Range-H") && cid != 634) ++failures;
        m->release();
      }
    });
  }
  // Output maps: built-in and from files, through the text encoding too.
  threads.emplace_back([&] {
    for (int i = 0; i < rounds; ++i) {
      GString name(encodings[i % 6]);
      UnicodeOutputMap* m = settings.unicodeMapFor(&name);
      uint8_t buf[8];
      // Every registered name reads the same file, where U+3000 encodes to two bytes. This thread
      // also flips the text encoding that the next thread reads.
      if (!m || m->encode(0x3000, buf, 8) != 2) ++failures;
      if (m) m->release();
      settings.setTextEncoding(i % 2 ? "UTF-8" : "Latin1");
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < rounds; ++i) {
      UnicodeOutputMap* m = settings.getTextEncodingMap();
      uint8_t buf[8];
      // Both encodings this thread can see, UTF-8 and Latin1, give U+00E9 at least one byte.
      if (!m || m->encode(0xE9, buf, 8) < 1) ++failures;
      if (m) m->release();
      ToUnicodeTable* t = settings.getCIDToUnicode(&coll);
      uint32_t u = 0;
      if (!t || t->lookup(3, &u, 1) != 1 || u != 0x3042) ++failures;
      if (t) t->release();
    }
  });
  // Getters, setters and font registration.
  threads.emplace_back([&] {
    for (int i = 0; i < rounds; ++i) {
      // The writer stores only values from 0 to 5 and widths of 500 or more, which the reader's
      // level check and the x2 check rely on.
      settings.setPsLevel(i % 6);
      settings.setPrintPaperWidth(500 + i);
      int x1, y1, x2, y2;
      settings.getPrintImageableArea(&x1, &y1, &x2, &y2);
      if (x2 < 500) ++failures;
      settings.setGlyphAntialiasText(i % 2 ? "yes" : "no");
      settings.setExportResolution(72 + i);
      GString d(("dir" + std::to_string(i)).c_str());
      settings.addFontDir(&d);
      // Alternating the names A and B makes addDisplayFont replace entries while the next thread
      // looks them up; the looked-up pointer is not used.
      auto* p = new DisplayFontParam(new GString(i % 2 ? "A" : "B"), DisplayFontParam::type1);
      settings.addDisplayFont(p);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < rounds; ++i) {
      // The level can only exceed 5 if a value other than i % 6 is read, since the writer stores
      // nothing else.
      if (settings.getPsLevel() > 5) ++failures;
      settings.smoothText();
      (void)settings.exportResolution.load();
      GString a("A");
      DisplayFontParam* p = settings.findDisplayFont(&a);
      (void)p;
      if (settings.macRomanCodeForName("space") != 32) ++failures;
      if (settings.unicodeForGlyphName("A") != 0x41) ++failures;
    }
  });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, failures.load());
  theEngineSettings = previous;
}

}  // namespace
