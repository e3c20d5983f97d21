/*
 * Lists a document's fonts page by page on a worker thread and hands what the fonts page should
 * show to the user-interface thread through a mutex-guarded queue. run queues the caption, then
 * calls the engine once per page with addFontEntry as the callback. Each new (flags, name) pair
 * queues a progress line followed by a font entry, and repeats are skipped. takeEvents drains the
 * queue oldest first.
 */
#include "viewer/app/FontListJob.h"

#include "viewer/control/HandleApi.h"

namespace pgapp {

FontListJob::FontListJob(viewctl::DocHandle doc, std::string caption, std::function<void()> notify)
    : doc_(doc), caption_(std::move(caption)), notify_(std::move(notify)) {}

void FontListJob::queue(FontListEvent e) {
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> hold(lock_);
    wasEmpty = events_.empty();
    events_.push_back(std::move(e));
  }
  // The notifier runs outside the lock and only when the queue was empty, so one wake-up covers a
  // burst of events that the taker drains together.
  if (wasEmpty && notify_) notify_();
}

std::vector<FontListEvent> FontListJob::takeEvents() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<FontListEvent> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  return out;
}

int FontListJob::addFontEntry(const char* name, int flags, const char* fileBase, int fileKind, int page, void* data) {
  FontListJob* job = static_cast<FontListJob*>(data);
  if (job->stop_.load()) return 1;
  if (!job->seen_.insert({flags, name ? name : ""}).second) return 0;
  FontListEvent p;
  p.text = fontProgressText(job->caption_, page, job->pageCount_);
  job->queue(std::move(p));
  FontListEvent f;
  f.kind = FontListEvent::font;
  f.entry = describeFont(name, flags, fileBase, fileKind);
  job->fonts_.fetch_add(1);
  job->queue(std::move(f));
  return 0;
}

void FontListJob::run() {
  pageCount_ = viewctl::pdfGetPageCount(doc_);
  FontListEvent show;
  show.text = caption_;
  queue(std::move(show));
  for (int page = 1; page <= pageCount_ && !stop_.load(); ++page)
    viewctl::pdfListFonts(doc_, page, page, &FontListJob::addFontEntry, this);
  if (!stop_.load()) {
    FontListEvent done;
    done.kind = FontListEvent::finished;
    queue(std::move(done));
  }
}

}  // namespace pgapp
