// PostScript output: what the job holds is measured, not estimated. A
// page's PostScript is held until the page ends; one that passes its cap
// is dropped and drawn by the raster device as its picture. The resources
// of the set-up that pages use by name (Type 3 fonts, preloaded forms and
// images) are items whose bytes count to the first page that uses them;
// the set-up holds them within its room.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/output/postscript/PSOutputDev.h"

int PSOutputDev::stopCheck(void* dev) { return static_cast<PSOutputDev*>(dev)->abandoned() ? 1 : 0; }

void PSOutputDev::send() {
  if (out.empty()) return;
  if (ok && writeFn) {
    out.forEachRun([this](const char* p, size_t n) {
      if (writeFn(writeData, p, (int)n) < (int)n) ok = false;
      return ok;
    });
  }
  out.clear();
}

bool PSOutputDev::abandon(const char* reason) {
  if (openItem >= 0) {
    SetupItem& item = setupItems[(size_t)openItem];
    if (!itemAbandoned) {
      out.truncate(item.start);
      itemAbandoned = true;
      item.reason = reason ? reason : "";
    }
    return true;
  }
  if (!held.active) return false;
  if (!held.abandoned) {
    out.truncate(held.start);
    held.abandoned = true;
    held.reason = reason ? reason : "";
  }
  return true;
}

double PSOutputDev::setupRoomLeft() const {
  // No item passes what a page may hold: it counts to the page that uses it.
  return std::min(setupRoom - setupBytes, maxPageJobBytes);
}

bool PSOutputDev::setupNameRoom() const {
  // Besides the procedure set and the items, the set-up defines _enc, _xs,
  // _ys, _wm, _bn and _cdx (the font procedures and lines) and opiMatrix;
  // a form resource's dictionary holds BBox, FormType, Matrix, PaintProc
  // and the Implementation execform adds.
  constexpr int otherNames = 12;
  const int capacity = dictionariesFixed() ? psProcsetDictSize() : psMaxDictLength;
  return setupNames < capacity - psProcsetEntries(level) - otherNames;
}

bool PSOutputDev::takePageNames(int n) {
  // Above level 1 a page's dictionary holds, besides the function names,
  // at most 128 of its own and the procedure set's (its state, a shading's
  // variables, the text and image procedures' names).
  constexpr int level2Entries = 128;
  const int room =
      dictionariesFixed() ? psStateDictSize() - psPageStateEntries(level) : psMaxDictLength - level2Entries;
  if (n > room - pageNames) return false;
  pageNames += n;
  if (inSetup) setupPageNames += n;
  return true;
}

double PSOutputDev::itemRoom() const {
  // Without a page drawer no page can print as a picture: nothing is left
  // out of the set-up.
  return sliceDrawer ? setupRoomLeft() : HUGE_VAL;
}

double PSOutputDev::pendingBytes() const {
  // Procedures being written, and a glyph's content held for its metrics.
  double n = glyphHeld ? (double)glyphHeld->length() : 0;
  for (const auto& p : proceduresOpen) n += (double)p.first->length();
  return n;
}

void PSOutputDev::checkHeld() {
  const double capture = pendingBytes();
  if (openItem >= 0) {
    const double bytes = (double)(out.size() - setupItems[(size_t)openItem].start) + capture;
    if (bytes > itemRoom()) abandon("the set-up had no room for it");
  } else if (held.active && !held.abandoned) {
    const double bytes = (double)(out.size() - held.start) + capture + held.charged;
    if (bytes > held.cap) {
      char reason[96];
      std::snprintf(reason, sizeof reason, "its PostScript passes the page's cap of %.0f bytes", held.cap);
      abandon(reason);
    }
  }
}

// ------------------------------------------------------------ the held page

void PSOutputDev::beginHeldPage(double cap) {
  // What came before goes out (unless the set-up waits for this page).
  if (!setupHeld && openItem < 0) send();
  const int serial = held.serial + 1;
  held = HeldPage();
  held.active = true;
  held.serial = serial;
  held.start = out.size();
  held.cap = cap;
  held.seqPage = seqPage;
  held.processColors = processColors;
  heldCustomColors = customColors;
  heldPageNames = pageNames;
}

bool PSOutputDev::endHeldPage() {
  held.active = false;
  const bool kept = !held.abandoned;
  if (!kept) {
    // Dropped: as if the page had not been started.
    held.abandoned = false;
    out.truncate(held.start);
    seqPage = held.seqPage;
    processColors = held.processColors;
    customColors.swap(heldCustomColors);
    shownStrings.clear();
    textClipPending = false;
    pageOpen = false;
    gsDepth = 0;
    pageNames = heldPageNames;
  }
  heldCustomColors.clear();
  if (setupHeld) {
    // The job's one page has ended: what it did not use is not needed.
    cutSetupItems(!kept);
    releaseSetup();
  }
  return kept;
}

// --------------------------------------------------------------- set-up items

PSOutputDev::SetupItem* PSOutputDev::setupItem(const SetupKey& key) {
  auto it = setupIndex.find(key);
  return it == setupIndex.end() ? nullptr : &setupItems[it->second];
}

bool PSOutputDev::itemLeftOut(const SetupKey& key) {
  const SetupItem* it = setupItem(key);
  return it && it->left;
}

bool PSOutputDev::beginSetupItem(SetupKey key) {
  if (!inSetup || openItem >= 0 || setupIndex.count(key)) return false;
  SetupItem item;
  item.key = key;
  item.start = out.size();
  // Its resource comments are what it adds to the list.
  item.end = suppliedResources.size();
  setupIndex[key] = setupItems.size();
  setupItems.push_back(std::move(item));
  openItem = (int)setupItems.size() - 1;
  itemAbandoned = false;
  return true;
}

void PSOutputDev::endSetupItem() {
  if (openItem < 0) return;
  SetupItem& item = setupItems[(size_t)openItem];
  openItem = -1;
  const size_t suppliedFrom = item.end;
  if (itemAbandoned) {
    itemAbandoned = false;
    out.truncate(item.start);
    suppliedResources.resize(suppliedFrom);
    item.end = item.start;
    item.left = true;
    if (item.key.kind == SetupKind::image) {
      imagesPreloaded.erase(psRefKey(item.key.num, item.key.gen));
    }
    return;
  }
  item.end = out.size();
  item.supplied = suppliedResources.substr(suppliedFrom);
  item.bytes = (double)(item.end - item.start);
  setupBytes += item.bytes;
  // Where the set-up is not held, the item goes out now.
  if (!holding() && out.size() >= flushThreshold) send();
}

void PSOutputDev::noteUse(SetupKey key) {
  if (openItem >= 0) {
    SetupItem& item = setupItems[(size_t)openItem];
    if (!(item.key == key)) item.uses.insert(key);
    return;
  }
  if (!held.active || held.abandoned) return;
  std::vector<SetupKey> todo{key};
  while (!todo.empty()) {
    SetupItem* item = setupItem(todo.back());
    todo.pop_back();
    if (!item || item->usedOn == held.serial) continue;
    item->usedOn = held.serial;
    if (item->left) {
      const std::string reason = "it uses a resource left out of the set-up (" + item->reason + ")";
      abandon(reason.c_str());
      return;
    }
    if (!item->charged) {
      item->charged = true;
      held.charged += item->bytes;
    }
    todo.insert(todo.end(), item->uses.begin(), item->uses.end());
  }
  checkHeld();
}

void PSOutputDev::cutSetupItems(bool all) {
  std::vector<std::pair<size_t, size_t>> cuts;
  for (SetupItem& item : setupItems) {
    if (item.left || (!all && item.charged)) continue;
    cuts.emplace_back(item.start, item.end);
    item.left = true;
    item.reason = all ? "the job's page printed as its picture" : "the job's page did not use it";
    setupBytes -= item.bytes;
    item.bytes = 0;
    if (!item.supplied.empty()) {
      const size_t at = suppliedResources.find(item.supplied);
      if (at != std::string::npos) suppliedResources.erase(at, item.supplied.size());
    }
    if (item.key.kind == SetupKind::image) {
      imagesPreloaded.erase(psRefKey(item.key.num, item.key.gen));
    }
  }
  if (cuts.empty()) return;
  std::sort(cuts.begin(), cuts.end());
  out.cut(cuts);
}

void PSOutputDev::releaseSetup() { setupHeld = false; }
