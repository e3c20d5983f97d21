/*
 * Sends engine diagnostics to stderr. reportEngineError first asks the installed silencing query,
 * then builds the line with formatEngineErrorLine and writes it in one piece. The query pointer is
 * held atomically, so one thread can set it while another reads it.
 */
#include "engine/core/base/EngineError.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace {
std::atomic<EngineErrorsSilencedQuery> gSilencedQuery{nullptr};
}

void setEngineErrorsSilencedQuery(EngineErrorsSilencedQuery query) { gSilencedQuery.store(query); }

bool engineErrorsSilenced() {
  EngineErrorsSilencedQuery q = gSilencedQuery.load();
  return q && q();
}

std::string formatEngineErrorLine(int position, const char* format, va_list args) {
  char head[32];
  if (position >= 0)
    std::snprintf(head, sizeof head, "Error (%d): ", position);
  else
    std::snprintf(head, sizeof head, "Error: ");
  std::string line(head);
  va_list probe;
  va_copy(probe, args);
  // A first pass with a null buffer measures the message; the copy keeps args usable for the
  // second pass that writes it.
  int n = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  // A count of zero or below (an empty message or a format failure) leaves only the head.
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    va_list again;
    va_copy(again, args);
    std::vsnprintf(buf.data(), buf.size(), format, again);
    va_end(again);
    line.append(buf.data(), static_cast<size_t>(n));
  }
  return line;
}

void reportEngineError(int position, const char* format, ...) {
  if (engineErrorsSilenced()) return;
  va_list args;
  va_start(args, format);
  std::string line = formatEngineErrorLine(position, format, args);
  va_end(args);
  line += '\n';
  // One write per line keeps reports of two threads from mixing mid-line.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
