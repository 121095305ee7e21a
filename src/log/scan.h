#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "calendar/dates.h"
#include "config/log_names.h"
#include "config/settings.h"
#include "config/switches.h"
#include "doors/doors.h"
#include "host/console.h"
#include "host/trace.h"
#include "log/ahead.h"

namespace quillmar {

// Reads each of `logs` (those cfg.LOG names, FindLogs) once, in order, call
// by call, and records every counted launch in `doors`: console logons are
// skipped unless sw.local, calls outside the window of `cal` are skipped, and
// with sw.level above 0 so are callers at or above that level in the user
// file under cfg.DIR, opened once after the first log. Each log is scanned as
// a log of its own, from the scan's start values, and the end of each ends
// the scan of it wherever it comes; the door table, `dates` and the user
// file's cache carry over. Prints "Analyzing " and the log's name on `con`
// before each, and under a cfg.LOG pattern traces that line too. Fails when a
// log or the user file cannot be read, or a logon, call number or launch
// line cannot be cut.
void ScanLog(const Settings& cfg, const Switches& sw, const Calendar& cal,
             const std::vector<LogName>& logs, Doors& doors, LogDates& dates, Trace& trace,
             Console& con, const ReadAhead& ahead = ReadAhead{});

}  // namespace quillmar
