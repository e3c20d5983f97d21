/*
 * Fills LocalTime from the Windows local time, whose fields already hold calendar values.
 */
#include <windows.h>

#include "device/Clock.h"

namespace tqmb {

LocalTime systemLocalTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  LocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  return t;
}

}  // namespace tqmb
