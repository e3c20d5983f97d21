/*
 * Holds the rules behind the page, zoom, rotation and history commands that need no operating
 * system: the zoom and rotation tables, the slider's zoom steps, zoom stepping, and the texts for
 * page sizes, history entries, web-address titles and open failures. ViewHistory keeps SUndoItem
 * snapshots in a vector with a cursor. push cuts off the entries after the cursor before it
 * appends. back, forward and step move the cursor and copy that entry into a ViewState. In zoom
 * values 72 is 100%, as formatHistoryEntry's zoom * 100 / 72 shows.
 */
#include "viewer/app/DocumentState.h"

#include "engine/core/document/PdfDocument.h"

#include <cstdio>

namespace pgapp {

// Each value doubles the one before, so the table spans 6.25% to 1600%.
const float kZoomTable[9] = {4.5f, 9, 18, 36, 72, 144, 288, 576, 1152};
const int kRotationTable[4] = {0, 90, 180, 270};

namespace {
// Computed in float, as the slider's table always was.
constexpr std::array<float, 25> makeZoomSteps() {
  // A local copy of kZoomTable, because the extern array cannot be read in a constant expression.
  // Example for i = 4: lower 72 and d 24 give 72, 96 and 120 at positions 12 to 14.
  constexpr float table[9] = {4.5f, 9, 18, 36, 72, 144, 288, 576, 1152};
  std::array<float, 25> v{};
  for (int i = 0; i < 8; ++i) {
    float lower = table[i], d = (table[i + 1] - lower) / 3;
    v[(size_t)(3 * i)] = lower;
    v[(size_t)(3 * i + 1)] = lower + d;
    v[(size_t)(3 * i + 2)] = lower + 2 * d;
  }
  v[24] = table[8];
  return v;
}
}  // namespace

const std::array<float, 25> kZoomSteps = makeZoomSteps();

int rotatedIndex(int index, bool cw) {
  // Clockwise wraps 3 to 0 and Counterclockwise wraps 0 to 3. Out-of-range input is first pulled
  // into range, so cw from -5 gives 1 and ccw from 7 gives 2.
  if (cw) return index >= 3 ? 0 : (index < 0 ? 0 : index) + 1;
  return index <= 0 ? 3 : (index > 3 ? 3 : index) - 1;
}

std::string formatPageSize(double w, double h, int units) {
  static const struct {
    const char* name;
    const char* format;
    double scale;
  } table[5] = {{"cm", "%.2f x %.2f [%s]", 2.54 / 72}, {"in", "%.2f x %.2f [%s]", 1.0 / 72},
                {"mm", "%.1f x %.1f [%s]", 25.4 / 72}, {"pic", "%.0f x %.0f [%s]", 1.0 / 12},
                {"pix", "%.0f x %.0f [%s]", 1.0}};
  // Example: a 612 x 792 point page gives "8.50 x 11.00 [in]" in inches and "51 x 66 [pic]" in
  // picas.
  int u = units >= 0 && units < 5 ? units : 1;
  char text[128];
  std::snprintf(text, sizeof text, table[u].format, w * table[u].scale, h * table[u].scale, table[u].name);
  return text;
}

// Finds the interval [table[i], table[i + 1]) that holds zoom. A zoom below the first value stops
// at 0, and one at or above 1152 ends the loop with i = 8.
int zoomStepIndex(float zoom, bool up) {
  int i = 0;
  while (i < 8) {
    if (kZoomTable[i] <= zoom && zoom < kZoomTable[i + 1]) break;
    if (i == 0 && zoom < kZoomTable[0]) break;
    ++i;
  }
  int next;
  // An exact table value steps to its neighbour; a zoom between two values goes up to the upper
  // one or down to the lower one. Example: 100 gives 5 (144) up and 4 (72) down; 72 gives 5 up and
  // 3 (36) down; 2000 gives 8 either way after the clamp.
  if (zoom == kZoomTable[i])
    next = up ? i + 1 : i - 1;
  else
    next = up ? i + 1 : i;
  return next < 0 ? 0 : next > 8 ? 8 : next;
}

float initialZoom(int zoomMode, bool automaticLayout, int lastZoomFactor) {
  if (zoomMode < 0) return 0;
  if (automaticLayout) return (float)lastZoomFactor;
  return kZoomTable[zoomMode > 8 ? 8 : zoomMode];
}

void ViewHistory::push(const ViewState& s, int kind) {
  // The resize is skipped on an empty history, where cursor_ + 1 would add a default entry. With 5
  // entries and the cursor at 2, entries 3 and 4 go and the new entry becomes entry 3.
  if (kind == 0) return;
  if (!items_.empty()) items_.resize(cursor_ + 1);  // entries Next View could reach go
  items_.push_back(SUndoItem{s.currentPage, s.zoom, s.zoomMode, s.rotationIndex, s.layoutFlags, kind});
  cursor_ = items_.size() - 1;
}

void ViewHistory::restore(ViewState* s) const {
  // Needs a non-empty history with cursor_ in range; back, forward and step check this before
  // calling. layoutFlags is narrowed to ViewState's 16 bits.
  const SUndoItem& e = items_[cursor_];
  s->currentPage = e.page;
  s->zoom = e.zoom;
  s->zoomMode = e.zoomMode;
  s->layoutFlags = (uint16_t)e.layoutFlags;
  s->rotationIndex = e.rotationIndex;
}

bool ViewHistory::back(ViewState* s) {
  if (!canGoBack()) return false;
  --cursor_;
  restore(s);
  return true;
}

bool ViewHistory::forward(ViewState* s) {
  if (!canGoForward()) return false;
  ++cursor_;
  restore(s);
  return true;
}

bool ViewHistory::step(long long steps, ViewState* s) {
  if (items_.empty()) return false;
  size_t last = items_.size() - 1, target;
  if (steps < 0) {
    // -(steps + 1) + 1 equals -steps but stays inside long long even for its most negative value.
    // Example: cursor 3 with steps -2 targets 1, and steps -5 stop at 0.
    unsigned long long back = (unsigned long long)(-(steps + 1)) + 1;
    target = back >= cursor_ ? 0 : cursor_ - (size_t)back;
  } else {
    unsigned long long ahead = (unsigned long long)steps;
    // With 4 entries (last 3) and the cursor at 1, steps 5 stop at 3. Steps 0 keep the cursor and
    // return false.
    target = ahead >= last - cursor_ ? last : cursor_ + (size_t)ahead;
  }
  if (target == cursor_) return false;
  cursor_ = target;
  restore(s);
  return true;
}

std::vector<std::string> ViewHistory::olderTexts() const {
  std::vector<std::string> out;
  // Counting down with i-- > 0 keeps the unsigned index from wrapping; a cursor at 0 yields no
  // texts.
  for (size_t i = cursor_; i-- > 0;) out.push_back(formatHistoryEntry(items_[i]));
  return out;
}

std::vector<std::string> ViewHistory::newerTexts() const {
  std::vector<std::string> out;
  for (size_t i = cursor_ + 1; i < items_.size(); ++i) out.push_back(formatHistoryEntry(items_[i]));
  return out;
}

std::string formatHistoryEntry(const SUndoItem& e) {
  char text[64];
  // Examples: kind 1 on page 5 gives "Goto 5 page"; kind 2 with zoom 144 in a table mode gives
  // "Zoom 200%". Any unknown kind gives an empty text.
  switch (e.kind) {
    case 1:
      std::snprintf(text, sizeof text, "Goto %d page", e.page);
      return text;
    case 2:
      if (e.zoomMode == -3) return "Fit Page";
      if (e.zoomMode == -2) return "Fit Width";
      if (e.zoomMode == -1) return "100%";
      std::snprintf(text, sizeof text, "Zoom %.0f%%", e.zoom * 100 / 72);
      return text;
    case 3: {
      std::string s = "Layout:";
      // A layout without the single bit is named Two-Up.
      s += (e.layoutFlags & layoutSingle) ? "Single" : "Two-Up";
      if (e.layoutFlags & layoutContinuous) s += ",Continuous";
      if (e.layoutFlags & layoutHGap) s += ",HGap";
      if (e.layoutFlags & layoutVGap) s += ",VGap";
      return s;
    }
    case 4:
      std::snprintf(text, sizeof text, "Rotate %d degree", e.rotationIndex * 90);
      return text;
  }
  return std::string();
}

bool isWebAddress(const std::string& path) { return path.find("http://") != std::string::npos; }

std::string addressTitle(const std::string& address) {
  size_t slash = address.rfind('/');
  std::string title = slash == std::string::npos ? address : address.substr(slash);
  size_t dot = title.find('.');
  if (dot != std::string::npos) title.resize(dot);
  if (title.size() > 255) title.resize(255);
  return title;
}

std::string openFailureMessage(const std::string& path, int failure, PasswordPrompt prompt) {
  const char* why = nullptr;
  switch (failure) {
    case pdfOpenNoFile: why = "The file does not exist."; break;
    case pdfOpenNoAccess: why = "You have no permission to read the file, or another program is using it."; break;
    case pdfOpenUnreadable:
      why = isWebAddress(path) ? "Nothing could be read from that address." : "The file could not be read.";
      break;
    case pdfOpenNotPdf: why = "The file is not a PDF document."; break;
    case pdfOpenDamaged: why = "The file is damaged beyond repair."; break;
    case pdfOpenPassword:
      // With a password failure, a prompt state of notShown gets the third text, the same one a
      // failed password gets.
      why = prompt == PasswordPrompt::noPassword      ? "The document is encrypted and no password was given."
            : prompt == PasswordPrompt::wrongPassword ? "The document is encrypted and the password given is wrong."
                                                      : "The document is encrypted and the passwords given do not open it.";
      break;
    case pdfOpenUnsupportedEncryption: why = "The document is encrypted with a method this viewer does not support."; break;
    case pdfOpenNoMemory: why = "There is not enough memory to open it."; break;
    case pdfOpenNoPages: why = "The document has no page that can be shown: it holds no page."; break;
    case pdfOpenPagesDamaged: why = "The document has no page that can be shown: the pages it lists are damaged."; break;
  }
  std::string text = path + "\nThe document could not be opened.";
  if (why) text += std::string("\n") + why;
  return text;
}

}  // namespace pgapp
