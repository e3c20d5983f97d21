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
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return (long)value;
}

float zoomFromBoxText(const std::string& text) {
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

std::string noSuchPageText(const std::string& text, int count, const std::string* firstLabel,
                           const std::string* lastLabel) {
  size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  // Long texts and labels are cut: the message stays readable.
  auto cut = [](std::string t) { return t.size() > 40 ? t.substr(0, 40) + "..." : t; };
  std::string said = "There is no page \"" + cut(text.substr(begin, end - begin + 1)) + "\" in this document: ";
  if (count < 1) return said + "it has no pages.";
  char numbers[64];
  if (firstLabel && lastLabel) {
    std::snprintf(numbers, sizeof numbers, " (%d pages).", count);
    return said + "its pages are " + cut(*firstLabel) + " to " + cut(*lastLabel) + numbers;
  }
  std::snprintf(numbers, sizeof numbers, "its pages are 1 to %d.", count);
  return said + numbers;
}

std::string noSuchPageMessage(viewctl::DocHandle doc, int currentPage, const std::string& text) {
  int count = doc ? viewctl::pdfGetPageCount(doc) : 0;
  std::string label;
  if (!readPageLabel(doc, currentPage, &label)) return noSuchPageText(text, count, nullptr, nullptr);
  std::string first, last;
  if (!readPageLabel(doc, 1, &first)) first = "1";
  if (!readPageLabel(doc, count, &last)) last = std::to_string(count);
  return noSuchPageText(text, count, &first, &last);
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
  if (buffer.empty()) buffer.resize(kPageLabelLimit);
  label->clear();
  if (!doc || viewctl::pdfGetPageLabel(doc, page, buffer.data(), (int)buffer.size()) == 0) return false;
  buffer.back() = 0;
  *label = buffer.data();
  return true;
}

}  // namespace pgapp
