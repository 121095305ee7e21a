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

namespace quillmar {

// How a scan shares out its work: the threads besides the run's own (below
// 0: as many as pay on this machine), the bytes the run's thread reads at a
// time (the other threads read fewer, see scan.cc), and the bytes of a span
// of a log (0: as the scan chooses).
struct ScanPlan {
  int threads = -1;
  size_t chunk = 1 << 16;
  size_t span = 0;
  // A test's hook, so that a log can change at a known moment: called on the
  // run's thread with `with`, the log's index among the run's logs and -1
  // once a log's spans are cut from its size and before any is read, then
  // with k once span k of it is merged (or passed over). Null in a run.
  void (*reached)(void* with, size_t log, long long span) = nullptr;
  void* with = nullptr;
};

// How often the spans of a scan merged as scanned apart, and how often one
// was scanned again in order because what it assumed did not hold.
struct ScanCounts {
  long long spans = 0;
  long long merged = 0;
  long long rescanned = 0;
};

// Reads each of `logs` (those cfg.LOG names, FindLogs) once, in order, call
// by call, and records every counted launch in `doors`: console logons are
// skipped unless sw.local, calls outside the window of `cal` are skipped, and
// with sw.level above 0 so are callers at or above that level in the user
// file under cfg.DIR, opened once after the first log. Each log is scanned as
// a log of its own, from the scan's start values, and the end of each ends
// the scan of it wherever it comes; the door table, `dates` and the user
// file's cache carry over. Prints "Analyzing " and the log's name on `con`
// before each, and under a cfg.LOG pattern traces that line too. The spans
// of a log are scanned side by side as `plan` says, and the result is that
// of one scan in order; `counts`, when given, gets how it went. Fails when a log or the user file
// cannot be read, or a logon, call number or launch line cannot be cut.
void ScanLog(const Settings& cfg, const Switches& sw, const Calendar& cal,
             const std::vector<LogName>& logs, Doors& doors, LogDates& dates, Trace& trace,
             Console& con, const ScanPlan& plan = ScanPlan{}, ScanCounts* counts = nullptr);

}  // namespace quillmar
