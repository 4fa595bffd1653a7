// The system clock in the form times are stored in.
#pragma once

#include "platform/Types.h"

// The current time in UTC as the system clock gives it (no conversion to local time); day of week 0 is
// Sunday.
void GetSystemTime(SYSTEMTIME* st);
