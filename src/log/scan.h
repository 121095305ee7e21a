#pragma once

#include <cstddef>
#include <string>

#include "calendar/dates.h"
#include "config/settings.h"
#include "doors/doors.h"
#include "host/trace.h"
#include "log/ahead.h"

namespace quillmar {

// Reads the log at cfg.LOG once, call by call, and records every counted
// launch in `doors`: console logons are skipped unless sw.local, calls outside
// the window of `cal` are skipped, and with sw.level above 0 so are callers at
// or above that level in the user file under cfg.DIR. The end of the log ends
// the scan wherever it comes. Fails when the log or the user file cannot be
// read, or a logon, call number or launch line cannot be cut.
void ScanLog(const Settings& cfg, const Switches& sw, const Calendar& cal, Doors& doors,
             LogDates& dates, Trace& trace, const ReadAhead& ahead = ReadAhead{});

}  // namespace quillmar
