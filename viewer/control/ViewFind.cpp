/*
 * Searches a document's pages for text on a worker thread and reports progress and results to
 * windows through messages. handleFindMessage keeps the text, options and notify target in the
 * shared ControlState and calls startFindThread, which copies the document, zoom, rotation, start
 * page and text into a FindJob held in the record's findThread. findThreadProc walks the pages
 * with wrap-around while watching the shared stop flag and Escape, then sets done and posts
 * msgFindFinished to the view window. handleFindFinished, or endFindOnDetach when the record goes
 * away, joins the thread, turns a hit into the page selection, frees the job and clears the stop
 * flag.
 */
#include "viewer/control/ViewFind.h"

#include <algorithm>
#include <chrono>

#include "engine/front/PDFFile.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/PageLayout.h"
#include "viewer/control/ViewHost.h"
#include "viewer/control/ViewScroll.h"
#include "viewer/control/ViewSelection.h"

namespace viewctl {

namespace {

// Message number used when a search starts with no notify target set; the target then becomes the
// top-level window.
constexpr uint32_t defaultFindNotifyMessage = 1025;
// Hits of one every-hit search at most: a page repeating its text forever
// must not keep the thread going.
constexpr int32_t maxEveryHits = 1 << 20;

FindJob* jobOf(const DocRecord& r) { return static_cast<FindJob*>(r.findThread); }

// Swaps coordinates so that left <= right and top <= bottom: {10,5,2,8} gives {2,5,10,8}.
ControlRect ordered(ControlRect rc) {
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  return rc;
}

uintptr_t packLow16High16(int32_t low, int32_t high) {
  // (3, 60) gives 0x003C0003; only the low 16 bits of low survive, and high is shifted within 32
  // bits.
  return (uintptr_t)(((uint32_t)low & 0xFFFFu) | ((uint32_t)high << 16));
}

// Joins the ended thread and forgets the job.
void releaseJob(DocRecord& r) {
  FindJob* job = jobOf(r);
  if (!job) return;
  // The thread is joined before the job it reads is deleted.
  if (job->thread.joinable()) job->thread.join();
  delete job;
  r.findThread = nullptr;
}

void progress(FindJob& job, uintptr_t wp, intptr_t lp) {
  if (!job.notifyWindow) return;
  // With the dialog open the user-interface thread may be waiting in it:
  // posting never blocks.
  if (controlState().findDialogWindow.load())
    job.host->postMessage(job.notifyWindow, job.notifyMessage, wp, lp);
  else
    job.host->sendMessage(job.notifyWindow, job.notifyMessage, wp, lp);
}

}  // namespace

bool findRunning(const DocRecord& r) {
  FindJob* job = jobOf(r);
  return job && !job->done.load();
}

void requestFindStop(DocRecord& r) {
  // Only a running search is asked to stop; a later one must not find a
  // stale request.
  if (findRunning(r)) controlState().findStopRequested = true;
}

int startFindThread(ViewHost& host, DocRecord& r) {
  ControlState& st = controlState();
  // Only one search runs per document at a time; without text or a document nothing starts.
  if (r.findThread || st.findText.empty() || !r.document) return 0;
  FindJob* job = new FindJob();
  job->host = &host;
  job->document = r.document;
  job->window = r.window;
  job->zoom = r.zoom > 0 ? r.zoom : 72.0f;
  job->rotation = renderRotation(r);
  job->pageCount = r.pageCount();
  job->options = st.findOptions;
  job->notifyMessage = st.findNotifyMessage;
  job->notifyWindow = st.findNotifyWindow;
  // From the current hit or selection, else from the largest visible page.
  int32_t sp = r.selectionPage;
  // Rectangles on the selection page mean there is a current hit, so the search continues after
  // it.
  bool haveRects = r.validPage((uint64_t)(int64_t)sp) && !r.pageSlots[(size_t)sp - 1].selectionRects.empty();
  if (haveRects) highlightSelection(host, r, sp);
  job->afterHit = haveRects;
  job->startPage = sp > 0 && r.validPage((uint64_t)sp) ? sp : largestVisiblePage(host, r);
  if (!r.validPage((uint64_t)(int64_t)job->startPage)) job->startPage = 1;
  r.clearPageSelections();
  // UTF-16 units are widened one by one, so a surrogate pair stays two values; the zero ends the
  // text for the engine.
  for (char16_t u : st.findText) job->codePoints.push_back((uint32_t)u);
  job->codePoints.push_back(0);
  // findThread is set before the thread starts; if creating the thread throws, the job is taken
  // back and 0 is returned.
  r.findThread = job;
  try {
    job->thread = std::thread(findThreadProc, job);
  } catch (...) {
    r.findThread = nullptr;
    delete job;
    return 0;
  }
  return 1;
}

void findThreadProc(FindJob* job) {
  ControlState& st = controlState();
  int32_t n = job->pageCount;
  bool down = job->options & findDown;
  bool everyHit = job->options & findEveryHit;
  bool wholeWords = job->options & findWholeWords;
  bool matchCase = job->options & findMatchCase;
  int32_t s = job->startPage;
  // Non-zero: go on after the engine's last hit on this page.
  int x1 = job->afterHit ? 1 : 0, y1 = 0, x2 = 0, y2 = 0;
  // With no current hit, an upward search from page 1 starts at the last page.
  if (!job->afterHit && !down && s == 1) s = n;
  bool found = false;
  int32_t i = 0, hits = 0;
  // The loop ends after n pages without a hit, on a hit unless every hit is wanted, or on a stop
  // request.
  while (n > 0 && i < n && !found && !st.findStopRequested.load()) {
    int32_t searched = s;
    // searchText reads and updates the coordinates in place, which is how the next call continues
    // after the previous hit.
    found = job->document->searchText(s, job->zoom, job->rotation, job->codePoints.data(), &x1, &y1, &x2, &y2,
                                      matchCase, wholeWords, down);
    ++job->pagesSearched;
    if (found) {
      job->page = searched;
      job->hit = ordered(ControlRect{x1, y1, x2, y2});
      if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) x2 = 1;  // stays "after the hit"
    }
    // A miss, or passing maxEveryHits, moves on with wrap-around: going down from page n gives 1,
    // going up from 1 gives n.
    if (!found || (everyHit && ++hits > maxEveryHits)) {
      found = false;
      ++i;
      x1 = y1 = x2 = y2 = 0;
      s = down ? (s >= n ? 1 : s + 1) : (s <= 1 ? n : s - 1);
    }
    // Each hit is sent at once in device pixels: a hit of {100,200,160,220} on page 3 sends wParam
    // 3 | 60 << 16 and lParam 100 | 210 << 16.
    if (everyHit && found) {
      int a = 0, b = 0, c = 0, d = 0;
      const ControlRect& h = job->hit;
      if (job->document->userRectToDevice(searched, job->zoom, job->rotation, h.left, h.top, h.right, h.bottom, &a,
                                          &b, &c, &d)) {
        ControlRect px = ordered(ControlRect{a, b, c, d});
        if (job->notifyWindow)
          job->host->sendMessage(job->notifyWindow, job->notifyMessage,
                                 packLow16High16(searched, px.right - px.left),
                                 (intptr_t)packLow16High16(px.left, (px.top + px.bottom) / 2));
      }
      found = false;  // on after this hit
    } else {
      // Progress carries page s: the next page to search after a miss, or the hit's page.
      progress(*job, (uintptr_t)s, 1);
    }
    // Escape cancels through the open find dialog, or sets the stop flag directly when there is
    // none.
    if (job->host->escapeDown()) {
      WindowRef dialog = st.findDialogWindow.load();
      if (dialog)
        job->host->findDialogCancel(dialog);
      else
        st.findStopRequested = true;
    }
  }
  job->found = found;
  // window and host are copied before done is set, since once done is seen another thread may join
  // the thread and delete the job.
  WindowRef window = job->window;
  ViewHost* host = job->host;
  uintptr_t cancelled = st.findStopRequested.load() ? 1 : 0;
  job->done = true;
  host->postMessage(window, msgFindFinished, cancelled, found ? 1 : 0);
}

MessageResult handleFindMessage(ViewHost& host, DocRecord& r, MessageWParam wParam, MessageLParam lParam) {
  ControlState& st = controlState();
  // The low 32 bits of wParam are read as signed: -3 sets the text, -2 copies it out, -4 stops, -1
  // and -5 start a search, and zero or above sets the notify target.
  int32_t mode = (int32_t)(uint32_t)wParam;
  switch (mode) {
    case -3: {
      // The find text holds at most findTextUnits - 1 units; longer texts are cut.
      const uint16_t* text = reinterpret_cast<const uint16_t*>(lParam);
      st.findText.clear();
      for (size_t i = 0; i + 1 < findTextUnits && text[i]; ++i) st.findText.push_back((char16_t)text[i]);
      return 0;
    }
    case -2: {
      uint16_t* out = reinterpret_cast<uint16_t*>(lParam);
      size_t n = std::min(st.findText.size(), findTextUnits - 1);
      for (size_t i = 0; i < n; ++i) out[i] = (uint16_t)st.findText[i];
      // The output buffer must hold findTextUnits units, the terminator included.
      out[n] = 0;
      return 0;
    }
    case -4:
      requestFindStop(r);
      return 0;
    case -1:
    case -5:
      if (st.findText.empty()) return 0;
      if (!st.findNotifyWindow) {
        st.findNotifyMessage = defaultFindNotifyMessage;
        st.findNotifyWindow = host.topLevelOf(r.window);
      }
      // A zero lParam keeps the previous options; -5 adds every-hit on top.
      if (lParam) st.findOptions = (int32_t)lParam;
      if (mode == -5) st.findOptions |= findEveryHit;
      // The top-level window is disabled for the search and enabled again here only when no job
      // was started and none is running.
      host.enableTopLevel(r.window, false);
      if (!startFindThread(host, r) && !r.findThread) host.enableTopLevel(r.window, true);
      return 0;
  }
  if (mode >= 0) {
    // The low 16 bits are the notify message, and the dialog opens only when the high bits are
    // zero: 0x10401 sets message 0x401 without opening it.
    st.findNotifyMessage = (uint32_t)wParam & 0xFFFF;
    st.findNotifyWindow = reinterpret_cast<WindowRef>(lParam);
    if (wParam < 0x10000) host.runFindDialog(r.window);
  }
  return 0;
}

MessageResult handleFindFinished(ViewHost& host, WindowRef w, MessageWParam, MessageLParam lParam) {
  ControlState& st = controlState();
  DocRecord* r = st.docs.findByWindow(w);
  if (!r) return 0;  // detached meanwhile
  FindJob* job = jobOf(*r);
  // Before the job is done, nothing changes and the current selection page is returned.
  if (!job || !job->done.load()) return r->selectionPage;
  if (job->thread.joinable()) job->thread.join();
  bool hit = job->found && lParam != 0 && r->validPage((uint64_t)(int64_t)job->page) &&
             (size_t)job->page <= r->pageSlots.size();
  bool everyHit = job->options & findEveryHit;
  // These are copied because releaseJob deletes the job.
  uint32_t notifyMessage = job->notifyMessage;
  WindowRef notifyWindow = job->notifyWindow;
  if (hit) {
    r->clearPageSelections();
    r->selectionPage = job->page;
    r->pageSlots[(size_t)job->page - 1].selectionRects.push_back(job->hit);
    // The selection bounds are a line at the hit's vertical middle: top 100 and bottom 120 give
    // 110, with the sum taken in 64 bits.
    int32_t m = (int32_t)(((int64_t)job->hit.top + job->hit.bottom) / 2);
    r->selectionBounds = ControlRect{job->hit.left, m, job->hit.right, m};
  }
  releaseJob(*r);
  // The stop request has been served.
  st.findStopRequested = false;
  WindowRef dialog = st.findDialogWindow.load();
  if (hit) {
    // Goes to the hit's page at the record's zoom before highlighting and scrolling there.
    if (r->currentPage != r->selectionPage)
      handleControlMessage(host, w, msgGoToPage, (MessageWParam)r->selectionPage, (MessageLParam)(int32_t)r->zoom);
    highlightSelection(host, *r, r->selectionPage);
    scrollToSelection(host, *r, r->selectionPage);
    if (dialog)
      host.findDialogHit(dialog);
    else
      host.enableTopLevel(w, true);
  } else if (dialog) {
    host.findDialogCancel(dialog);
  } else {
    // Every-hit searches disabled the top-level window too: enabled again.
    if (everyHit) st.findOptions &= ~findEveryHit;
    host.enableTopLevel(w, true);
  }
  if (notifyWindow)
    host.postMessage(notifyWindow, notifyMessage, hit ? (uintptr_t)r->selectionPage : 0, 0);
  return r->selectionPage;
}

void endFindOnDetach(ViewHost& host, DocRecord& r, bool pageReported) {
  FindJob* job = jobOf(r);
  if (!job) return;
  ControlState& st = controlState();
  // A running search is asked to stop and waited for before its job is freed.
  if (!job->done.load()) {
    st.findStopRequested = true;
    host.waitForFind(*job);
  }
  // Its message 1281 will find no record: the caller hears the end here.
  if (job->notifyWindow)
    host.postMessage(job->notifyWindow, job->notifyMessage, pageReported ? (uintptr_t)r.currentPage : 0, 0);
  releaseJob(r);
  st.findStopRequested = false;
  host.enableTopLevel(r.window, true);
}

// Polls the done flag once a millisecond, with no time limit.
void ViewHost::waitForFind(FindJob& job) {
  while (!job.done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace viewctl
