#pragma once

#include "calendar/dates.h"
#include "host/system.h"
#include "host/trace.h"

namespace quillmar {

// Fixes cal.Highdate (the day before `today`) with its four-digit year
// cal.high_year, and cal.Lowdate (`days` days
// back, counting Highdate; "00/00/00" for a day count of 0 or less), and
// writes their three trace lines.
void ReportWindow(Calendar& cal, const Date& today, float days, Trace& trace);

}  // namespace quillmar
