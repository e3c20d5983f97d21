// The view state of one document and its history, free of the operating
// system: the zoom and rotation tables, the zoom steps, the layout bits and
// the view history behind Previous View and Next View.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace pgapp {

extern const float kZoomTable[9];
extern const int kRotationTable[4];

enum LayoutBits : uint16_t {
  layoutSingle = 0x01,
  layoutTwoUp = 0x02,
  layoutContinuous = 0x04,
  layoutHGap = 0x10,
  layoutVGap = 0x20,
};

// The table index a Zoom In (up) or Zoom Out (down) goes to from zoom.
int zoomStepIndex(float zoom, bool up);

// The zoom slider's 25 values: each interval of kZoomTable in thirds, then
// the table's last value; position 12 is 72 (100%).
extern const std::array<float, 25> kZoomSteps;

// Rotation index after Clockwise (cw) or Counterclockwise, 0 to 3.
int rotatedIndex(int index, bool cw);

// The page-size indicator: a page of w x h points in the units of the
// preference (0 cm, 1 in, 2 mm, 3 pic, 4 pix; others as inches).
std::string formatPageSize(double w, double h, int units);

// A document read from an "http://" address (the text anywhere in the
// path) is named by addressTitle: from the address's last "/" (kept) up to
// the first "." after it, at most 255 characters.
bool isWebAddress(const std::string& path);
std::string addressTitle(const std::string& address);

struct SUndoItem {
  int page;
  float zoom;
  int zoomMode;
  int rotationIndex;
  uint32_t layoutFlags;
  int kind;  // 1 page, 2 zoom, 3 layout, 4 rotation
};

struct ViewState {
  int currentPage = 1;
  float zoom = 72;
  int zoomMode = 4;
  int rotationIndex = 0;
  uint16_t layoutFlags = 53;
  uint16_t tool = 1;
  uint16_t displayMode = 1;
  uint16_t autoScrollFlags = 2;
};

// The zoom of a new document from its zoom mode: 0 for a fit mode, else the
// last zoom (automatic layout) or the table value (indexes outside 0 to 8
// are clamped).
float initialZoom(int zoomMode, bool automaticLayout, int lastZoomFactor);

// The view history: newest entry last; the cursor is the entry the current
// view corresponds to.
class ViewHistory {
 public:
  void push(const ViewState& s, int kind);
  bool canGoBack() const { return !items_.empty() && cursor_ > 0; }
  bool canGoForward() const { return !items_.empty() && cursor_ + 1 < items_.size(); }
  // Moves the cursor and copies the entry into s (not its kind).
  bool back(ViewState* s);
  bool forward(ViewState* s);
  // Several steps at once (negative: back), stopping at the oldest or the
  // newest entry; false when the cursor stays where it is.
  bool step(long long steps, ViewState* s);
  void clear() { items_.clear(), cursor_ = 0; }
  size_t size() const { return items_.size(); }
  // Texts of the entries older (newer) than the cursor, nearest first.
  std::vector<std::string> olderTexts() const;
  std::vector<std::string> newerTexts() const;

 private:
  void restore(ViewState* s) const;
  std::vector<SUndoItem> items_;
  size_t cursor_ = 0;
};

std::string formatHistoryEntry(const SUndoItem& e);

// How the password prompt of the last open went: not shown, left without a
// password (Cancel, or OK with nothing typed), or a password given that
// did not open the document.
enum class PasswordPrompt { notShown, noPassword, wrongPassword };

// What the reader is told when a document does not open: its path, "The
// document could not be opened." and, on a line of its own, why (failure:
// the engine's PdfOpenFailure; nothing more for 0 or an unknown reason). A
// password that did not open it is told apart from none given.
std::string openFailureMessage(const std::string& path, int failure,
                               PasswordPrompt prompt = PasswordPrompt::notShown);

}  // namespace pgapp
