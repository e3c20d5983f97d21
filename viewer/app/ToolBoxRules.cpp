/*
 * Parses and formats the texts of the page, zoom and page-indicator boxes, and reads page labels
 * through the handle API. pageNamedBy chooses between label and number matching by whether the
 * current page has a label, then hands the document's labels to pageFromBoxText as a callback.
 * readPageLabel shares one large buffer per thread across every call.
 */
#include "viewer/app/ToolBoxRules.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "engine/core/base/ThreadExit.h"
#include "viewer/control/HandleApi.h"

namespace pgapp {

namespace {
thread_local std::vector<char>* labelBuffer = nullptr;
}  // namespace

long parseBoxInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // A sign with no digits after it still reads as 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at INT_MAX + 1 keeps long runs of digits from overflowing and lets a negative text
    // reach INT_MIN exactly: "-99999999999" gives -2147483648.
    if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;
  }
  if (negative) value = -value;
  // Only the positive cap needs this second clamp: "99999999999" gives 2147483647.
  if (value > INT_MAX) value = INT_MAX;
  return (long)value;
}

float zoomFromBoxText(const std::string& text) {
  // Percent to dots per inch: "150" gives 108. Only whole percents are read, so "6" gives 4.32 and
  // is refused, while "7" gives 5.04.
  float z = (float)parseBoxInteger(text) * 72 / 100;
  return z >= 4.5f && z <= 1152 ? z : 0;
}

int pageFromBoxText(const std::string& text, int count, bool labelled,
                    const std::function<bool(int page, std::string* label)>& labelOf) {
  if (labelled) {
    std::string label;
    for (int p = 1; p <= count; ++p)
      if (labelOf(p, &label) && label == text) return p;
    return 0;
  }
  long p = parseBoxInteger(text);
  return p >= 1 && p <= count ? (int)p : 0;
}

int pageNamedBy(viewctl::DocHandle doc, int currentPage, const std::string& text) {
  if (!doc) return 0;
  std::string label;
  // Labels or numbers are chosen by the current page alone, not by the page that the text names.
  bool labelled = readPageLabel(doc, currentPage, &label);
  return pageFromBoxText(text, viewctl::pdfGetPageCount(doc), labelled,
                         [doc](int p, std::string* l) { return readPageLabel(doc, p, l); });
}

std::string pageIndicatorText(const std::string* label, int page, int count) {
  char numbers[64];
  if (label) {
    std::snprintf(numbers, sizeof numbers, " (%d - %d)", page, count);
    return *label + numbers;
  }
  std::snprintf(numbers, sizeof numbers, "%d of %d", page, count);
  return numbers;
}

std::string zoomBoxText(float zoom) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f%%", (double)zoom * 100 / 72);
  return text;
}

bool readPageLabel(viewctl::DocHandle doc, int page, std::string* label) {
  // One buffer for the thread: the indicator asks at every idle pass.
  std::vector<char>& buffer = pg::threadObject(labelBuffer);
  // Sized once per thread and kept for later calls.
  if (buffer.empty()) buffer.resize(kPageLabelLimit);
  label->clear();
  if (!doc || viewctl::pdfGetPageLabel(doc, page, buffer.data(), (int)buffer.size()) == 0) return false;
  // Forces a terminator even when the engine fills the whole buffer.
  buffer.back() = 0;
  *label = buffer.data();
  return true;
}

}  // namespace pgapp
