#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "calendar/dates.h"
#include "config/settings.h"
#include "config/switches.h"
#include "doors/doors.h"
#include "host/trace.h"
#include "log/cursor.h"
#include "log/name_table.h"
#include "log/user_file.h"
#include "text/short_text.h"

namespace quillmar {

// The scan of one span of a log: the state machine run over the span's
// lines, from its first call header to the first call header past its end
// that the scan examines as one (where the next span's scan begins). A span
// scanned apart assumes that the scan before it ends on its first call
// header; what it gathers is a partial result the run merges in span order,
// and where the assumption or a merge check fails, the run scans the span
// again in order, with the true state, into its own table and trace.

// What a call leaves to the calls after it: the caller, the call date and
// the call number, kept until another call sets them.
struct CallValues {
  std::string fxnam;
  CallerSearch caller;
  ShortText call_date;
  ShortText launch_date;
  float call_number = 0;
};

// What the scan of a log shares with all its spans.
struct LogScan {
  const Settings& cfg;
  const Switches& sw;
  const Calendar& cal;
  const UserFile* users;  // open, or null
  std::FILE* file;        // not owned
  bool at_offsets;        // a plain file, read at offsets
  std::string name;       // the log as shown
  int index;              // which of the run's logs it is, from 0
  bool traced;
};

// The buffers of one thread that scans spans.
struct SpanScanner {
  LogCursor log;
  CallerMemo callers{{}};  // slots only when there is a user file to search
  NameIds door_ids{512, 1 << 14};
  NameTable<int> door_rows{32};  // the rows of the names a span met first
  std::vector<int> rows_of;      // per number in door_ids: its row, once known
  Trace scratch;                 // the lines read up to a span's first call header
};

// Gives `w` its buffers, and the memo of caller searches when `users`;
// fails only for want of memory.
void SizeScanner(SpanScanner& w, size_t chunk, bool users);

// The first launch of a door in a span: its call number and whether it was
// taken for a repeat of the door's start value.
struct FirstLaunch {
  bool seen = false;
  float call_number = 0;
  bool same = false;
};

// A caller's level looked up in a traced span: its trace lines wait for the
// merge, which keeps the order of the user file's cache.
struct LevelLookup {
  size_t at;  // where its lines go in the span's trace
  std::string name;
  CallerSearch search;
};

// A span's partial result.
struct SpanResult {
  bool begun = false;          // a line begins in the span
  bool header = false;         // a call header begins in it
  long long first = 0;         // that header's line, by the span's numbers from 1
  long long lines = -1;        // the lines that begin in it, once known
  long long stop = -1;         // the call header past it where its scan stopped; -1: the log ended
  bool invalid = false;        // its assumption failed
  std::exception_ptr failure;  // what failed it, the rest gathered up to there
  std::vector<DoorRow> rows;   // its own door rows, in the order first seen
  std::vector<FirstLaunch> firsts;  // per row
  long long launches = 0;
  LogDates dates;
  CallValues end;  // the values it set
  bool set_call = false, set_number = false;
  Trace trace;
  std::vector<LevelLookup> levels;
};

// Where a span begins and ends in a log of `size` bytes cut into `spans`.
SpanBounds BoundsOf(size_t span, size_t spans, size_t span_bytes);

// The start values of a log's scan.
CallValues StartValues(const UserFile* users, CallerMemo& memo);

// Scans span `span` of `log`, at `bounds`, apart into `r`; failures are kept
// in r.failure.
void ScanApart(const LogScan& log, size_t span, const SpanBounds& bounds, SpanScanner& w,
               SpanResult& r);

// Whether `r`, the result of span `span`, merges into `doors` as the scan in
// order would have gathered it.
bool Merges(const SpanResult& r, const Doors& doors, int index);

// Merges `r` into the run's table, dates and trace, looking callers up in
// `users`, and `state` takes the values it set; its lines begin after
// `before` lines of the log. Fails as the span failed.
void Merge(SpanResult& r, long long before, Doors& doors, LogDates& dates, UserFile& users,
           Trace& trace, CallValues& state);

// How a span scanned in order ended.
struct InOrder {
  long long stop = -1;  // as SpanResult
  long long lines = -1;
};

// Scans the span `bounds` of `log` in order into the run's table, dates and trace,
// from the call header on line `from` of the span (0: from the log's start)
// with the values `state`, which it updates; its lines begin after `before`
// lines of the log. Fails as the scan fails.
InOrder ScanInOrder(const LogScan& log, const SpanBounds& bounds, long long from, long long before,
                    SpanScanner& w, Doors& doors, LogDates& dates, UserFile& users, Trace& trace,
                    CallValues& state);

}  // namespace quillmar
