#pragma once
// Seconds on a plain proleptic Gregorian calendar: no time zone, no
// daylight saving. 64-bit day counts; out-of-range months and days roll
// over arithmetically (month 13 is January of the next year, month 0
// December of the year before) instead of indexing any table.
#include <cstdint>

namespace tqmb {

struct CivilTime {
  int64_t year = 1970;
  int64_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);
int64_t secondsFromCivil(const CivilTime& t);
CivilTime civilFromSeconds(int64_t seconds);

}  // namespace tqmb
