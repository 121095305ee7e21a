#include "log/span_scan.h"

#include <algorithm>
#include <cmath>

#include "doors/figure.h"
#include "text/cut.h"
#include "text/failure.h"

namespace quillmar {
namespace {

enum class State {
  Preamble,
  Examine,
  FindLogon,
  SkipCall,
  SkipCaller,
  SkipDoor,
  ReadReturn,
  Advance,
  Done
};

// How a scan of states ended: at the log's end, at a call header past its
// span (examined there by the next span's scan), or on a value it would
// have had to inherit.
enum class End { Done, Stopped, Invalid };

constexpr int kNotCounted = kTableFull - 1;  // SUB= and EXCL= leave no name
constexpr int kUnknownRow = kTableFull - 2;

// The most minutes one launch adds, by two characters of hours and of
// minutes at each end: partial sums stay whole while below kPlainBelow / 2.
constexpr double kMostMinutes = 2 * (99 + 24) * 60 + 2 * 99 + 1;

// The state of the scan of one span.
struct Scan {
  const LogScan& of;
  SpanScanner& w;
  LogCursor& log;
  Doors* doors;  // the run's, when the scan is in order; else null
  LogDates& dates;
  Trace& trace;
  UserFile* users;   // the run's, when the scan is in order; else null
  SpanResult* part;  // the partial result, when the span is scanned apart
  bool inherits;     // apart, and from a state another span leaves
  long long before;  // lines of the log before the span, for failures
  CallValues v;
  float seclvl = 0;
  int row = 0;      // the launch waiting for its return line: its row (kTableFull: not kept)
  ShortText start;  // and its start time
  bool set_call = false, set_number = false;
  bool invalid = false;
};

[[noreturn]] void FailLine(const Scan& s, Fault why) {
  Fail(Failure{"", s.of.name, FaultText(why), s.before + s.log.number});
}

bool ReadUntil(Scan& s, char prefix, Marks want, bool end_wins) {
  return ReadUntil(s.log, s.trace, prefix, want) && !(end_wins && !LineFollows(s.log));
}

const Fact& FactOf(const Scan& s, Form form) { return FactOf(*s.log.marks, *s.log.line, form); }

// The logon line that follows a call header: local test, caller, window.
// Returns true when the call is accepted; otherwise the rest of the call is
// skipped.
bool AcceptLogon(Scan& s) {
  const Fact& f = FactOf(s, Form::kLogon);
  if (f.logon.local && !s.of.sw.local) {
    WriteTrace(s.trace, "Excluding local caller");
    return false;
  }
  if (f.fault != Fault::kNone) FailLine(s, f.fault);
  if (s.of.sw.level > 0) {  // only the user file asks for the caller
    // The search made while marking gives the level; the name itself only
    // the trace needs (see CallerLevel).
    if (s.trace.on) s.v.fxnam = TextOf(s.log, f.logon.caller_at, f.logon.caller_size);
    s.v.caller = f.logon.search;
  }
  s.v.call_date = f.logon.call_date;
  s.v.launch_date = LaunchDate(s.v.call_date);
  s.set_call = true;
  // The date MM/DD/YY rearranged as YY/MM/DD, which sorts by day; the
  // separator is the log's own sixth character.
  const std::string_view date = s.v.call_date;
  char key[8];
  size_t n = 0;
  if (date.size() == 8) {
    const char* c = date.data();
    key[0] = c[6], key[1] = c[7], key[2] = c[5], key[3] = c[0];
    key[4] = c[1], key[5] = c[2], key[6] = c[3], key[7] = c[4];
    n = 8;
  } else {
    for (const std::string_view piece : {Mid(date, 7, 2), Mid(date, 6, 1), Left(date, 5)})
      for (const char c : piece) key[n++] = c;
  }
  const std::string_view k(key, n);
  if (TextLess(k, s.of.cal.Lowdate) || TextLess(s.of.cal.Highdate, k)) {
    WriteTrace(s.trace, {"Excluding entry from ", k});
    return false;
  }
  s.dates.accepted = true;
  if (TextLess(k, s.dates.Mindate)) s.dates.Mindate = k;
  if (TextLess(s.dates.Maxdate, k)) s.dates.Maxdate = k;
  return true;
}

// FindOrAddDoor in the table of a span apart, which takes memory only for
// the rows it holds.
int AddSpanRow(SpanResult& r, std::string_view name) {
  for (size_t i = 0; i < r.rows.size(); ++i)
    if (r.rows[i].name == name) return static_cast<int>(i);
  if (r.rows.size() == kDoorRows) return kTableFull;
  // Room for a full table at once: the pages of rows never used are never
  // touched, where growing would leave the smaller rooms behind.
  if (r.rows.empty()) r.rows.reserve(kDoorRows);
  r.rows.push_back(NewDoorRow(name));
  r.firsts.emplace_back();
  return static_cast<int>(r.rows.size() - 1);
}

// The row a launch of `raw` is counted in, kNotCounted, or kTableFull when the
// table is full. Rows are never taken away during the scan, so a name's row stays
// its row.
int RowOf(Scan& s, std::string_view raw, std::uint32_t hash) {
  auto& known = EntryOf(s.w.door_rows, raw, hash);
  if (known.used) return known.value;
  const std::string_view name = MapDoorName(s.of.cfg.sub, s.of.cfg.excl, raw);
  const int row = name.empty()        ? kNotCounted
                  : s.part != nullptr ? AddSpanRow(*s.part, name)
                                      : FindOrAddDoor(*s.doors, name);
  // A span's own table is full where the run's may not be.
  if (row == kTableFull && s.part != nullptr) s.invalid = true;
  Remember(s.w.door_rows, known, raw, hash, row);
  return row;
}

// RowOf the door of a launch, by the number the marking gave its name: the
// name's bytes are compared only the first time.
int RowOf(Scan& s, const LaunchFact& f) {
  const std::string_view raw = TextOf(s.log, f.name_at, f.name_size);
  if (f.door == kNoId) return RowOf(s, raw, f.name_hash);
  if (s.w.rows_of.size() <= f.door) s.w.rows_of.resize(f.door + 1, kUnknownRow);
  int& row = s.w.rows_of[f.door];
  if (row == kUnknownRow) row = RowOf(s, raw, f.name_hash);
  return row;
}

// The caller's level: looked up in the run's user file, or in a span apart
// from the search alone, its trace lines left for the merge.
int LevelOf(Scan& s) {
  if (s.part == nullptr) return CallerLevel(*s.users, s.v.fxnam, s.v.caller, s.trace);
  if (s.trace.on)
    s.part->levels.push_back(LevelLookup{s.trace.file.pending.used, s.v.fxnam, s.v.caller});
  return s.v.caller.found ? s.v.caller.sec : 1;
}

// Records the launch waiting in s.row, returned at `ret`.
void Record(Scan& s, std::string_view ret) {
  if (s.row == kTableFull) return;
  if (s.inherits && !s.set_number) {
    s.invalid = true;
    return;
  }
  const auto at = static_cast<size_t>(s.row);
  DoorRow& r = s.part != nullptr ? s.part->rows[at] : s.doors->rows[at];
  if (s.part != nullptr) {
    FirstLaunch& first = s.part->firsts[at];
    if (!first.seen)
      first = {true, s.v.call_number,
               static_cast<double>(s.v.call_number) == r.last_call.value &&
                   (r.last_log == s.of.index || r.last_log < 0)};
    ++s.part->launches;
  }
  RecordLaunch(r, s.start, ret, s.v.launch_date, s.v.call_number, s.of.index, s.trace);
  // Once a sum leaves whole numbers it is no longer a sum the merge can add.
  if (s.part != nullptr && !r.minutes.plain) s.invalid = true;
}

// Steps 5 and 6 of `Examine`: the call number, then a launch. A launch of a
// counted call leaves its row and start time for `ReadReturn`.
State ExamineCallLine(Scan& s) {
  const Marks marks = s.log.line->marks;
  if (marks & MarkOf(Marker::kCallNumber)) {
    const Fact& f = FactOf(s, Form::kNumber);
    if (f.fault != Fault::kNone) FailLine(s, f.fault);
    s.v.call_number = f.number.number;
    s.set_number = true;
  }
  if (!(marks & MarkOf(Marker::kLaunch))) return State::Advance;
  if (s.inherits && !s.set_call) {
    s.invalid = true;
    return State::Done;
  }
  if (s.of.sw.level > 0 && s.seclvl == 0) {
    s.seclvl = static_cast<float>(LevelOf(s));
    if (IsExcludedLevel(s.v.fxnam, s.seclvl, s.of.sw.level, s.trace)) return State::SkipCaller;
  }
  const Fact& f = FactOf(s, Form::kLaunch);
  if (f.fault != Fault::kNone) FailLine(s, f.fault);
  const std::string_view raw = TextOf(s.log, f.launch.name_at, f.launch.name_size);
  s.start = f.launch.start;
  WriteTrace(s.trace, {"Found: ", raw, " on ", s.v.call_date});
  s.row = RowOf(s, f.launch);
  if (s.row == kNotCounted) return State::SkipDoor;
  if (s.row == kTableFull)
    WriteTrace(s.trace,
               {"DOORS table full, not counted: ", MapDoorName(s.of.cfg.sub, s.of.cfg.excl, raw)});
  return State::ReadReturn;
}

// The line after a launch line is its return line, whatever it holds. A
// launch on the last line of the log has none and returns at its start.
State ReadReturn(Scan& s) {
  if (!LineFollows(s.log)) {
    Record(s, s.start);
    return State::Done;
  }
  ReadUntil(s.log, s.trace, '&', 0);
  if (s.row != kTableFull) {
    // The line after a launch line is always marked, with its return time.
    const ReturnFact& back = FactOf(s, Form::kReturn).back;
    Record(s, back.found ? back.ret.view() : s.start.view());
  }
  return State::Advance;
}

State FindLogon(Scan& s) {
  if (!ReadUntil(s, '#', MarkOf(Marker::kLoggedOn), true)) return State::Done;
  // The logon line of an accepted call is also a line of that call.
  if (!AcceptLogon(s)) return State::SkipCall;
  return ExamineCallLine(s);
}

State Examine(Scan& s) {
  if (s.log.line->marks & MarkOf(Marker::kCallHeader)) {
    s.seclvl = 0;
    return State::FindLogon;
  }
  return ExamineCallLine(s);
}

// Runs the states from `state` until `Done`, or a call header past the span
// that the scan examines as one.
End Run(Scan& s, State state) {
  // What `Advance` reads up to: the lines `Examine` acts on.
  constexpr Marks kCallLines =
      MarkOf(Marker::kCallHeader) | MarkOf(Marker::kCallNumber) | MarkOf(Marker::kLaunch);
  while (state != State::Done) {
    switch (state) {
      case State::Preamble:
        state =
            ReadUntil(s, '!', MarkOf(Marker::kCallHeader), false) ? State::Examine : State::Done;
        break;
      case State::Examine:
        if ((s.log.line->marks & MarkOf(Marker::kCallHeader)) && PastSpan(s.log))
          return End::Stopped;
        state = Examine(s);
        break;
      case State::SkipCall:
        state = ReadUntil(s, '$', MarkOf(Marker::kCallEnd), true) ? State::Examine : State::Done;
        break;
      case State::SkipCaller:
        state = ReadUntil(s, '%', MarkOf(Marker::kCallerEnd), true) ? State::Examine : State::Done;
        break;
      case State::SkipDoor:
        state = ReadUntil(s, '^', MarkOf(Marker::kReturned), true) ? State::Examine : State::Done;
        break;
      case State::Advance:
        state = ReadUntil(s, '@', kCallLines, false) ? State::Examine : State::Done;
        break;
      case State::FindLogon:
        state = FindLogon(s);
        break;
      case State::ReadReturn:
        state = ReadReturn(s);
        break;
      case State::Done:
        break;
    }
    if (s.invalid) return End::Invalid;
  }
  return End::Done;
}

// Reads, without a trace, up to the span's call header on line `line` (0:
// its first); false when there is none in the span, and then `passed`, when
// given, says whether a call header past that line was read.
bool Seek(Scan& s, long long line, bool* passed = nullptr) {
  Trace& scratch = s.w.scratch;
  scratch.on = s.trace.on;  // the traced reading keeps its place in the block
  for (;;) {
    const bool found = ReadUntil(s.log, scratch, '!', MarkOf(Marker::kCallHeader));
    scratch.file.pending.used = 0;
    if (!found || s.log.gave_up) return false;
    if (line == 0) return !PastSpan(s.log);
    if (s.log.number >= line) {
      if (passed != nullptr) *passed = s.log.number > line;
      return s.log.number == line;
    }
  }
}

Marking MarkingOf(const LogScan& log, SpanScanner& w) {
  return Marking{log.users, &w.callers, &w.door_ids};
}

// Forgets the rows of the names a span met.
void ForgetRows(SpanScanner& w) {
  for (auto& e : w.door_rows.slots)
    if (e.used) e.used = false;
  w.door_rows.size = 0;
  std::fill(w.rows_of.begin(), w.rows_of.end(), kUnknownRow);
}

bool Plain(const Figure& f) { return f.plain; }

bool Empty(const Figure& f) { return !f.plain && f.text.empty(); }

}  // namespace

void SizeScanner(SpanScanner& w, size_t chunk, bool users) {
  SizeCursor(w.log, chunk);
  if (users) w.callers = CallerMemo{};
}

SpanBounds BoundsOf(size_t span, size_t spans, size_t span_bytes) {
  SpanBounds b;
  b.begin = static_cast<std::uint64_t>(span) * span_bytes;
  if (span + 1 < spans) {
    b.end = b.begin + span_bytes;
    // Far enough for the calls that begin near a span's end, however small
    // the spans.
    b.give_up =
        b.end + std::max<std::uint64_t>(2 * static_cast<std::uint64_t>(span_bytes), 1 << 18);
  }
  return b;
}

CallValues StartValues(const UserFile* users, CallerMemo& memo) {
  // A launch before any logon is made with the start values: the empty
  // caller, whom record 1 matches, and the empty call date, whose launch
  // date is "/".
  CallValues v;
  v.launch_date = LaunchDate(v.call_date);
  if (users != nullptr) v.caller = SearchCaller(*users, v.fxnam, memo);
  return v;
}

void ScanApart(const LogScan& log, size_t span, const SpanBounds& bounds, SpanScanner& w,
               SpanResult& r) {
  r.begun = r.header = r.invalid = false;
  r.first = 0;
  r.lines = -1;
  r.stop = -1;
  r.failure = nullptr;
  r.rows.clear();
  r.firsts.clear();
  r.launches = 0;
  r.dates = LogDates{};
  r.set_call = r.set_number = false;
  r.trace.on = log.traced;
  r.trace.file.pending.used = 0;
  r.levels.clear();
  ForgetRows(w);
  Scan s{log, w,  w.log, nullptr, r.dates, r.trace, nullptr, &r,   span > 0,
         0,   {}, 0,     0,       {},      false,   false,   false};
  try {
    if (!StartSpan(w.log, log.file, log.at_offsets, log.name, bounds, MarkingOf(log, w))) {
      r.lines = 0;
      return;
    }
    r.begun = true;
    State state = State::Preamble;
    if (span == 0) {
      s.v = StartValues(log.users, w.callers);
    } else {
      r.header = Seek(s, 0);
      if (!r.header) {
        CountSpanLines(w.log);
        r.lines = w.log.span_lines;
        return;
      }
      r.first = w.log.number;
      state = State::Examine;
    }
    const End end = Run(s, state);
    r.invalid = end == End::Invalid || w.log.gave_up;
    if (end == End::Stopped) r.stop = w.log.number;
  } catch (const Failure&) {
    r.failure = std::current_exception();
  } catch (...) {
    // Short of memory, say: the span is scanned again in order.
    r.invalid = true;
  }
  r.lines = w.log.span_lines;
  r.end = s.v;
  r.set_call = s.set_call;
  r.set_number = s.set_number;
}

bool Merges(const SpanResult& r, const Doors& doors, int index) {
  if (r.invalid) return false;
  int fresh = 0;
  const double most_minutes = static_cast<double>(r.launches) * kMostMinutes;
  for (size_t i = 0; i < r.rows.size(); ++i) {
    const DoorRow& l = r.rows[i];
    const DoorRow* g = nullptr;
    for (int k = 0; k <= doors.last && g == nullptr; ++k)
      if (doors.rows[static_cast<size_t>(k)].name == l.name)
        g = &doors.rows[static_cast<size_t>(k)];
    const DoorRow start;
    if (g == nullptr) {
      ++fresh;
      g = &start;
    }
    // The first launch of the span meets the row as the run left it.
    const FirstLaunch& first = r.firsts[i];
    if (first.seen) {
      const bool same = static_cast<double>(first.call_number) == g->last_call.value &&
                        (g->last_log == index || g->last_log < 0);
      if (same != first.same) return false;
    }
    if (!(Empty(l.times) || Plain(l.times)) || !(Empty(g->times) || Plain(g->times))) return false;
    if (g->times.value + l.times.value >= kPlainBelow - 1) return false;
    if (!(Empty(l.minutes) || Plain(l.minutes)) || !(Empty(g->minutes) || Plain(g->minutes)))
      return false;
    if (std::fabs(g->minutes.value) + most_minutes >= kPlainBelow / 2) return false;
  }
  return doors.last + 1 + fresh <= kDoorRows;
}

void Merge(SpanResult& r, long long before, Doors& doors, LogDates& dates, UserFile& users,
           Trace& trace, CallValues& state) {
  // The trace, with the lookups of callers' levels made in order. Without
  // lookups the span's block goes to the trace whole, not copied.
  PendingBytes& own_trace = r.trace.file.pending;
  if (r.levels.empty()) {
    if (trace.on) AppendBlock(trace.file, own_trace);
  } else {
    const std::string_view text(own_trace.bytes.get(), own_trace.used);
    size_t from = 0;
    for (const LevelLookup& l : r.levels) {
      if (trace.on) WritePieces(trace.file, text.substr(from, l.at - from));
      CallerLevel(users, l.name, l.search, trace);
      from = l.at;
    }
    if (trace.on) WritePieces(trace.file, text.substr(from));
  }
  if (own_trace.room > (8u << 20)) own_trace = PendingBytes{};
  for (const DoorRow& l : r.rows) {
    DoorRow& g = doors.rows[static_cast<size_t>(FindOrAddDoor(doors, l.name))];
    if (TextLess(g.last_date, l.last_date)) g.last_date = l.last_date;
    if (TextLess(l.first_date, g.first_date)) g.first_date = l.first_date;
    if (Plain(l.times)) {
      if (Plain(g.times)) {
        g.times.value += l.times.value;
      } else {
        g.times = l.times;
      }
    }
    if (Plain(l.minutes)) {
      if (Plain(g.minutes)) {
        g.minutes.value += l.minutes.value;
      } else {
        g.minutes = l.minutes;
      }
    }
    if (l.last_log >= 0) {
      g.last_call = l.last_call;
      g.last_log = l.last_log;
    }
  }
  if (r.dates.accepted) dates.accepted = true;
  if (TextLess(r.dates.Mindate, dates.Mindate)) dates.Mindate = r.dates.Mindate;
  if (TextLess(dates.Maxdate, r.dates.Maxdate)) dates.Maxdate = r.dates.Maxdate;
  if (r.set_call) {
    state.fxnam = r.end.fxnam;
    state.caller = r.end.caller;
    state.call_date = r.end.call_date;
    state.launch_date = r.end.launch_date;
  }
  if (r.set_number) state.call_number = r.end.call_number;
  if (r.failure) {
    try {
      std::rethrow_exception(r.failure);
    } catch (Failure& f) {
      if (f.line > 0) f.line += before;
      throw;
    }
  }
}

InOrder ScanInOrder(const LogScan& log, const SpanBounds& bounds, long long from, long long before,
                    SpanScanner& w, Doors& doors, LogDates& dates, UserFile& users, Trace& trace,
                    CallValues& state) {
  ForgetRows(w);
  InOrder got;
  SpanBounds whole = bounds;
  whole.give_up = kOpenEnd;  // the scan in order goes on as far as it must
  if (!StartSpan(w.log, log.file, log.at_offsets, log.name, whole, MarkingOf(log, w))) {
    got.lines = 0;
    return got;
  }
  Scan s{log,    w,     w.log, &doors, dates, trace, &users, nullptr, false,
         before, state, 0,     0,      {},    false, false,  false};
  State start = State::Preamble;
  if (from > 0) {
    bool passed = false;
    if (!Seek(s, from, &passed)) {
      // The span before stopped at a call header on line `from`: a log that
      // ends before it was cut short since, and ends here, but a header past
      // it means its lines moved under the scan, whose place in the log is
      // lost.
      if (passed) Fail(Failure{"read", log.name, "the log changed while it was read", 0});
      CountSpanLines(w.log);
      got.lines = w.log.span_lines;
      return got;
    }
    start = State::Examine;
  }
  const End end = Run(s, start);
  state = s.v;
  if (end == End::Stopped) got.stop = w.log.number;
  got.lines = w.log.span_lines;
  return got;
}

}  // namespace quillmar
