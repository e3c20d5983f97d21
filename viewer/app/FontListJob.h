// The fonts page's listing, free of the operating system: run() is the
// worker thread's body. The font listing holds the document's lock while it
// reports, and the user-interface thread paints under the same lock, so the
// worker never waits for the user-interface thread: it queues what the page
// should show and calls a notifier that must not block either (on Windows a
// posted message); the page takes the queue on its own thread. A stop
// request makes every later report answer "stop", which ends the listing
// with the page in hand. The pages are listed one at a time, so the lock is
// free between pages and a stop is seen even where no new font follows;
// each font (flags word and name) is reported once, as one listing would.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "viewer/app/PropertyTexts.h"
#include "viewer/control/ControlTypes.h"

namespace pgapp {

struct FontListEvent {
  enum Kind { progress, font, finished };
  Kind kind = progress;
  std::string text;    // progress: the line "caption (n%)"
  FontEntryText entry;  // font
};

class FontListJob {
 public:
  // caption: the progress line's text when the listing starts, read by the
  // user-interface thread. notify is called on the worker when the queue
  // goes from empty to not empty.
  FontListJob(viewctl::DocHandle doc, std::string caption, std::function<void()> notify);
  FontListJob(const FontListJob&) = delete;
  FontListJob& operator=(const FontListJob&) = delete;

  // The worker: shows the progress line, lists the fonts of every page and,
  // unless stopped, hides the line (queued as a finished event, also when
  // the listing failed).
  void run();
  void requestStop() { stop_.store(true); }
  bool stopRequested() const { return stop_.load(); }
  // Everything queued so far, oldest first.
  std::vector<FontListEvent> takeEvents();
  // Fonts reported (and queued) so far.
  int fontsQueued() const { return fonts_.load(); }

 private:
  static int addFontEntry(const char* name, int flags, const char* fileBase, int fileKind, int page, void* job);
  void queue(FontListEvent e);

  viewctl::DocHandle doc_;
  std::string caption_;
  std::function<void()> notify_;
  int pageCount_ = 0;  // the worker's own, as is seen_
  std::set<std::pair<int, std::string>> seen_;
  std::atomic<bool> stop_{false};
  std::atomic<int> fonts_{0};
  std::mutex lock_;
  std::deque<FontListEvent> events_;
};

}  // namespace pgapp
