/*
 * Fills LocalTime from the thread-safe localtime_r, turning tm's years since 1900 and zero-based
 * months into the calendar year and a month from 1 to 12.
 */
#include <ctime>

#include "device/Clock.h"

namespace tqmb {

LocalTime systemLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  LocalTime t;
  t.year = static_cast<unsigned>(tm.tm_year + 1900);
  t.month = static_cast<unsigned>(tm.tm_mon + 1);
  t.day = static_cast<unsigned>(tm.tm_mday);
  t.hour = static_cast<unsigned>(tm.tm_hour);
  t.minute = static_cast<unsigned>(tm.tm_min);
  t.second = static_cast<unsigned>(tm.tm_sec);
  return t;
}

}  // namespace tqmb
