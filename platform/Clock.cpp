// The system clock in the form times are stored in.
#include "platform/Clock.h"

#include <time.h>

void GetSystemTime(SYSTEMTIME* st) {
  if (!st) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  st->wYear = WORD(utc.tm_year + 1900);
  st->wMonth = WORD(utc.tm_mon + 1);
  st->wDayOfWeek = WORD(utc.tm_wday);
  st->wDay = WORD(utc.tm_mday);
  st->wHour = WORD(utc.tm_hour);
  st->wMinute = WORD(utc.tm_min);
  st->wSecond = WORD(utc.tm_sec > 59 ? 59 : utc.tm_sec);  // a leap second stays in its minute
  st->wMilliseconds = WORD(now.tv_nsec / 1000000);
}
