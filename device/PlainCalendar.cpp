/*
 * Converts between days since 1970-01-01 and civil dates on the proleptic Gregorian calendar.
 * Years are counted from March inside 400-year eras, so the leap day falls at the end of a year.
 * Flooring division keeps dates before 1970 and negative second counts correct.
 */
#include "device/PlainCalendar.h"

namespace tqmb {
namespace {
// Rounds toward negative infinity: floorDiv(-1, 86400) is -1, where plain division gives 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Fold any month into 1..12 first, carrying whole years.
  int64_t m0 = m - 1;
  y += floorDiv(m0, 12);
  // Month 13 gives m0 = 12, so one year is carried and m becomes 1.
  m = m0 - floorDiv(m0, 12) * 12 + 1;
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;                                   // [0, 399]
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // day of the March-based year
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01, so 1970-01-01 maps to 0.
  return era * 146097 + doe - 719468;
}

int64_t secondsFromCivil(const CivilTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime civilFromSeconds(int64_t s) {
  CivilTime t;
  int64_t days = floorDiv(s, 86400);
  // rem stays within 0 to 86399 even for negative s: s = -1 gives day -1 and 23:59:59.
  int64_t rem = s - days * 86400;
  t.hour = rem / 3600;
  t.minute = rem / 60 % 60;
  t.second = rem % 60;
  int64_t z = days + 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  t.day = doy - (153 * mp + 2) / 5 + 1;
  t.month = mp < 10 ? mp + 3 : mp - 9;
  t.year = yoe + era * 400 + (t.month <= 2);
  return t;
}

}  // namespace tqmb
