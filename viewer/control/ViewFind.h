// Text search on a thread of its own, one per search: it goes through the
// pages from the current selection or the largest visible page, with
// wrap-around, reports progress as window messages and posts message 1281
// to the control at its end. The record's selection changes only when the
// user-interface thread handles that message.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "viewer/control/ControlTypes.h"

namespace viewctl {

class ViewHost;
struct DocRecord;

enum FindOption : int32_t {
  findDown = 1,
  findWholeWords = 2,
  findMatchCase = 4,
  findEveryHit = 0x10,
};

// One search. The inputs are copied on the user-interface thread before
// the thread starts; the results are read after it has ended.
struct FindJob {
  ViewHost* host = nullptr;
  DocHandle document = nullptr;
  WindowRef window = nullptr;
  float zoom = 72.0f;
  int32_t rotation = 0;
  int32_t startPage = 1;
  int32_t pageCount = 0;
  // Go on after the current hit (the engine keeps its place) instead of
  // starting at the page's top.
  bool afterHit = false;
  int32_t options = findDown;
  std::vector<uint32_t> codePoints;  // ends with 0
  uint32_t notifyMessage = 0;
  WindowRef notifyWindow = nullptr;

  bool found = false;
  int32_t page = 0;
  ControlRect hit{0, 0, 0, 0};  // page user space, in order
  int32_t pagesSearched = 0;
  std::atomic<bool> done{false};
  std::thread thread;
};

// Starts a search for the record with the control's find text and options:
// 1 started, 0 when one runs already.
int startFindThread(ViewHost& host, DocRecord& r);
// The thread's body.
void findThreadProc(FindJob* job);
// True while the record's search has not ended.
bool findRunning(const DocRecord& r);
// Asks a running search to stop (Esc, message 1037 with -4).
void requestFindStop(DocRecord& r);
// Message 1037.
MessageResult handleFindMessage(ViewHost& host, DocRecord& r, MessageWParam wParam, MessageLParam lParam);
// Message 1281 for window w.
MessageResult handleFindFinished(ViewHost& host, WindowRef w, MessageWParam wParam, MessageLParam lParam);
// Detaching: a running search is stopped and waited for, and its caller
// hears the end (the current page when pageReported, else 0).
void endFindOnDetach(ViewHost& host, DocRecord& r, bool pageReported);

}  // namespace viewctl
