// The fonts page's worker with real documents: what it queues for the page,
// and closing the page while it lists, a hundred times, with this thread
// taking the document's lock the way painting does. Runs under the thread
// sanitizer as well (tests/tsan-targets.txt).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "viewer/app/FontListJob.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"

using namespace pgapp;
using namespace viewctl;

namespace {

std::string fontJobData(const char* name) { return std::string(PG_TEST_DATA_DIR) + "/properties/" + name; }

// The page's side: a notifier that wakes this thread.
struct FontJobWaker {
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  void notify() {
    std::lock_guard<std::mutex> hold(m);
    ++calls;
    cv.notify_one();
  }
  void wait() {
    std::unique_lock<std::mutex> hold(m);
    cv.wait_for(hold, std::chrono::milliseconds(20), [this] { return calls > 0; });
    calls = 0;
  }
};

class FontListJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!theEngineSettings) loadEngineSettings(nullptr);
  }
};

TEST_F(FontListJobTest, QueuesProgressFontsAndTheEnd) {
  DocHandle doc = pdfOpenDocument(fontJobData("props-plain.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc);
  FontJobWaker waker;
  FontListJob job(doc, "Gathering font information...", [&waker] { waker.notify(); });
  std::thread worker([&job] { job.run(); });
  worker.join();
  std::vector<FontListEvent> events = job.takeEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(FontListEvent::progress, events.front().kind);
  EXPECT_EQ("Gathering font information...", events.front().text);
  EXPECT_EQ(FontListEvent::finished, events.back().kind);
  std::vector<std::string> titles, progress;
  for (const FontListEvent& e : events) {
    if (e.kind == FontListEvent::font) titles.push_back(e.entry.title);
    if (e.kind == FontListEvent::progress) progress.push_back(e.text);
    if (e.kind == FontListEvent::font && e.entry.title == "Arial (Embedded Subset)") {
      EXPECT_EQ(0, e.entry.image);
      ASSERT_EQ(2u, e.entry.lines.size());
      EXPECT_EQ("Type: TrueType", e.entry.lines[0]);
    }
    if (e.kind == FontListEvent::font && e.entry.title == "Helvetica") {
      EXPECT_EQ(1, e.entry.image);
      // The file used for it, where the settings know one (the program's
      // data archive does; these tests' settings may not).
      ASSERT_TRUE(e.entry.lines.size() == 2u || e.entry.lines.size() == 4u);
      if (e.entry.lines.size() == 4u) {
        EXPECT_EQ("Actual Font Type: Type1", e.entry.lines[3]);
      }
    }
  }
  EXPECT_EQ((std::vector<std::string>{"Arial (Embedded Subset)", "Helvetica", "Sub (Subset)"}), titles);
  EXPECT_EQ((std::vector<std::string>{"Gathering font information...", "Gathering font information... (50%)",
                                      "Gathering font information... (100%)", "Gathering font information... (100%)"}),
            progress);
  EXPECT_GE(waker.calls, 1);
  EXPECT_TRUE(job.takeEvents().empty());
  EXPECT_EQ(1, pdfCloseDocument(doc));
}

TEST_F(FontListJobTest, EveryFontOfAManyFontDocumentOnceInOrder) {
  DocHandle doc = pdfOpenDocument(fontJobData("many-fonts.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc);
  ASSERT_EQ(400, pdfGetPageCount(doc));
  FontListJob job(doc, "c", nullptr);
  job.run();
  int n = 0;
  for (const FontListEvent& e : job.takeEvents()) {
    if (e.kind != FontListEvent::font) continue;
    char want[64];
    std::snprintf(want, sizeof want, "Font%04d (Embedded Subset)", n++);
    ASSERT_EQ(want, e.entry.title);
  }
  EXPECT_EQ(1600, n);
  EXPECT_EQ(1, pdfCloseDocument(doc));
}

TEST_F(FontListJobTest, AListingOfNoPagesEndsAtOnce) {
  // A handle that is not open: no pages, nothing listed, the line hidden.
  FontListJob job(reinterpret_cast<DocHandle>(uintptr_t(16)), "c", nullptr);
  job.run();
  std::vector<FontListEvent> events = job.takeEvents();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(FontListEvent::finished, events[1].kind);
}

// The page's side in lock step with the worker: each notification holds the
// worker until this thread has taken what was queued, so the worker is never
// more than one report ahead and a stop always comes while it lists, however
// the threads are scheduled. A held worker keeps the document's lock (it
// reports under it), so this thread never takes that lock itself.
struct FontJobGate {
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  bool open = false, released = false;
  void notify() {
    std::unique_lock<std::mutex> hold(m);
    ++calls;
    cv.notify_all();
    cv.wait(hold, [this] { return open || released; });
    released = false;
  }
  // Waits for the worker's next notification; false after the hang limit.
  bool waitForCall() {
    std::unique_lock<std::mutex> hold(m);
    bool called = cv.wait_for(hold, std::chrono::seconds(60), [this] { return calls > 0; });
    calls = 0;
    return called;
  }
  void release() {
    std::lock_guard<std::mutex> hold(m);
    released = true;
    cv.notify_all();
  }
  void openForGood() {
    std::lock_guard<std::mutex> hold(m);
    open = true;
    cv.notify_all();
  }
};

// Closing the sheet while the fonts page fills: the page stops the worker
// and waits for it, while another thread keeps taking the document's lock
// as painting does. A hundred runs natively (and under the thread
// sanitizer), 25 under ASan, 20 under Wine, each closing after a different
// number of fonts; PG_PROPERTIES_CYCLES changes the count.
TEST_F(FontListJobTest, ClosingWhileListingStopsWithThePageInHand) {
  DocHandle doc = pdfOpenDocument(fontJobData("many-fonts.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc);
#if defined(_WIN32)
  // The Wine run of this program has the viewer's own hundred-run test
  // beside it, and each step of the lock step costs a millisecond there.
  int runs = 20, latest = 60;
#elif defined(__SANITIZE_ADDRESS__)
  int runs = 25, latest = 300;  // memory faults show in a few runs; the hundred run natively and under TSan
#else
  int runs = 100, latest = 300;
#endif
  if (const char* n = std::getenv("PG_PROPERTIES_CYCLES")) runs = std::atoi(n) > 0 ? std::atoi(n) : runs;
  std::atomic<bool> closed{false};
  std::atomic<int> paints{0}, failedPaints{0};
  std::thread painter([&] {
    std::vector<char> info(8 * 1024);
    while (!closed.load()) {
      failedPaints += pdfGetDocInfo(doc, info.data()) != 1;
      ++paints;
      std::this_thread::yield();  // a window paints now and then, it does not hold the lock
    }
  });
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    FontJobGate gate;
    FontListJob job(doc, "c", [&gate] { gate.notify(); });
    std::thread worker([&job] { job.run(); });
    const int closeAfter = 1 + (run * 37) % latest;  // fonts shown before Cancel, of 1,600
    int shown = 0;
    bool finished = false;
    while (shown < closeAfter && !finished) {
      if (!gate.waitForCall()) {
        ADD_FAILURE() << "the worker stopped reporting after " << shown << " fonts";
        break;
      }
      for (const FontListEvent& e : job.takeEvents()) {
        shown += e.kind == FontListEvent::font;
        finished = finished || e.kind == FontListEvent::finished;
      }
      if (shown < closeAfter) gate.release();  // else it waits with the next report in hand
    }
    EXPECT_FALSE(finished) << "the listing ended before the stop";
    job.requestStop();
    int atStop = job.fontsQueued();
    gate.openForGood();
    worker.join();
    // At most the report in hand when the stop came gets through.
    EXPECT_LE(job.fontsQueued(), atStop + 1);
    EXPECT_GE(job.fontsQueued(), closeAfter);
    for (const FontListEvent& e : job.takeEvents())
      EXPECT_NE(FontListEvent::finished, e.kind) << "a stopped listing leaves the progress line as it was";
  }
  for (int i = 0; i < 60000 && paints.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  closed = true;
  painter.join();
  EXPECT_GT(paints.load(), 0);
  EXPECT_EQ(0, failedPaints.load());
  EXPECT_EQ(1, pdfCloseDocument(doc));
}

}  // namespace
