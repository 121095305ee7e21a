#include "log/scan.h"

#include <exception>
#include <string>
#include <string_view>

#include "host/background.h"
#include "host/files.h"
#include "log/blocks.h"
#include "log/marks.h"
#include "log/security.h"
#include "text/cut.h"
#include "text/failure.h"
#include "text/number.h"
#include "text/short_text.h"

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

// The log as the scan reads it: line after line of the marked blocks.
struct LogCursor {
  LogBlocks blocks;
  const LogBlock* block = nullptr;
  size_t next = 0;       // the index in the block of the next line
  long long before = 0;  // lines in the blocks before
};

// Makes the block hold the next line unless the log is exhausted.
bool HaveLine(LogCursor& c) {
  while (c.block == nullptr || c.next == c.block->text.lines.size()) {
    if (c.block != nullptr && c.block->text.last) return false;
    if (c.block != nullptr) c.before += static_cast<long long>(c.block->text.lines.size());
    c.block = TakeBlock(c.blocks);
    c.next = 0;
  }
  return true;
}

// Whether nothing follows the line last read. Never moves to the next block
// while it holds that line: a block that is not the last is followed by more
// text.
bool Exhausted(LogCursor& c) {
  if (c.block != nullptr && c.next == c.block->text.lines.size()) return c.block->text.last;
  return !HaveLine(c);
}

// Reads the next line; the log must not be exhausted.
void NextLine(LogCursor& c) {
  HaveLine(c);
  ++c.next;
}

// The line last read; valid until the next read. The scan mostly needs only
// its marks and facts, which are read in order, where its bytes are not.
std::string_view LineRead(const LogCursor& c) { return LineText(c.block->text, c.next - 1); }

// The marks of the line last read, and its facts for the mark `kind`.
std::uint8_t Marks(const LogCursor& c) { return c.block->marks.marks[c.next - 1]; }
const Fact& FactOf(const LogCursor& c, std::uint8_t kind) {
  return FactOf(c.block->marks, c.next - 1, kind);
}

long long LineNumber(const LogCursor& c) { return c.before + static_cast<long long>(c.next); }

// The row each launched door name was counted in, so that a name seen before
// is neither mapped nor looked up again. Names beyond the first 4096 are
// mapped each time.
constexpr size_t kRememberedDoors = 4096;
constexpr int kNotCounted = -2;  // SUB= and EXCL= leave no name

struct Scan {
  const Settings& cfg;
  const Switches& sw;
  const Calendar& cal;
  Doors& doors;
  LogDates& dates;
  Trace& trace;
  UserFile users;  // before `log`, whose workers search it until they stop
  LogCursor log;
  NameTable<int> door_rows;
  std::string fxnam;
  CallerSearch caller;  // the search for fxnam in the user file
  ShortText call_date;
  ShortText launch_date;
  float call_number = 0;
  float seclvl = 0;
  int row = 0;      // the launch waiting for its return line: its row (-1: not kept)
  ShortText start;  // and its start time
};

[[noreturn]] void FailLine(const Scan& s, std::string reason) {
  Fail(Failure{"", s.cfg.LOG, std::move(reason), LineNumber(s.log)});
}

// Reads lines, each traced with `prefix`, until one has a mark of `want`;
// false when the log ends first. With `end_wins`, a mark on the last line
// does not count either.
bool ReadUntil(Scan& s, char prefix, std::uint8_t want, bool end_wins) {
  // The lines between are passed over by their marks alone, unless traced.
  LogCursor& c = s.log;
  const bool traced = s.trace.on;
  bool found = false;
  while (!found && HaveLine(c)) {
    const std::vector<std::uint8_t>& marks = c.block->marks.marks;
    const size_t n = marks.size();
    size_t j = c.next;
    for (; j < n; ++j) {
      if (traced) TraceLogLine(s.trace, prefix, LineText(c.block->text, j));
      if (marks[j] & want) break;
    }
    found = j < n;
    c.next = found ? j + 1 : n;
  }
  return found && !(end_wins && Exhausted(c));
}

// The logon line that follows a call header: local test, caller, window.
// Returns true when the call is accepted; otherwise the rest of the call is
// skipped.
bool AcceptLogon(Scan& s) {
  const LogonFacts& at = FactOf(s.log, kHoldsLoggedOn).logon;
  if (at.baud != 0 && !s.sw.local) {
    WriteTrace(s.trace, "Excluding local caller");
    return false;
  }
  const long long p = at.logged_on;
  if (p == 1) FailLine(s, "the logon line begins with \"logged on\"");
  if (s.sw.level > 0) {  // only the user file asks for the caller
    s.fxnam = NameIn(s.log.block->marks, at.caller_at, at.caller_size);
    s.caller = at.caller;
  }
  s.call_date = at.call_date;
  s.launch_date = LaunchDate(s.call_date);
  // The date MM/DD/YY rearranged as YY/MM/DD, which sorts by day.
  const std::string_view date = s.call_date;
  char key[8];
  size_t n = 0;
  for (const std::string_view piece : {Mid(date, 7, 2), Mid(date, 6, 1), Left(date, 5)})
    for (const char c : piece) key[n++] = c;
  const std::string_view k(key, n);
  if (TextLess(k, s.cal.Lowdate) || TextLess(s.cal.Highdate, k)) {
    WriteTrace(s.trace, {"Excluding entry from ", k});
    return false;
  }
  s.dates.accepted = true;
  if (TextLess(k, s.dates.Mindate)) s.dates.Mindate = k;
  if (TextLess(s.dates.Maxdate, k)) s.dates.Maxdate = k;
  return true;
}

void TakeCallNumber(Scan& s) {
  const NumberFacts& at = FactOf(s.log, kHoldsCallNumber).number;
  switch (at.fault) {
    case NumberFault::None:
      s.call_number = at.call_number;
      return;
    case NumberFault::NoDot:
      FailLine(s, "no \".\" after the call number");
    case NumberFault::DotBefore:
      FailLine(s, "the first \".\" stands before the call number");
    case NumberFault::TooLarge:
      FailLine(s, "the call number is too large");
  }
}

// The row a launch of `raw` is counted in, kNotCounted, or -1 when the table
// is full. Rows are never taken away during the scan, so a name's row stays
// its row.
int RowOf(Scan& s, std::string_view raw, std::uint32_t hash) {
  auto& known = EntryOf(s.door_rows, raw, hash);
  if (known.used) return known.value;
  const std::string_view name = MapDoorName(s.cfg.sub, s.cfg.excl, raw);
  const int row = name.empty() ? kNotCounted : FindOrAddDoor(s.doors, name);
  Remember(s.door_rows, known, raw, hash, row);
  return row;
}

// Steps 5 and 6 of `Examine`: the call number, then a launch. A launch of a
// counted call leaves its row and start time for `ReadReturn`.
State ExamineCallLine(Scan& s, std::uint8_t marks) {
  if (marks & kHoldsCallNumber) TakeCallNumber(s);
  if (!(marks & kHoldsLaunch)) return State::Advance;
  if (s.sw.level > 0 && s.seclvl == 0) {
    s.seclvl = static_cast<float>(CallerLevelAt(s.users, s.fxnam, s.caller, s.trace));
    if (IsExcludedLevel(s.fxnam, s.seclvl, s.sw.level, s.trace)) return State::SkipCaller;
  }
  const LaunchFacts& cut = FactOf(s.log, kHoldsLaunch).launch;
  const long long d = cut.door;
  const long long a = cut.at;
  if (a == 0) FailLine(s, "no \" at \" after the door name");
  if (a - d - 6 < 0) FailLine(s, "the first \" at \" stands before the door name");
  const std::string_view raw = NameIn(s.log.block->marks, cut.name_at, cut.name_size);
  s.start = cut.start;
  WriteTrace(s.trace, {"Found: ", raw, " on ", s.call_date});
  s.row = RowOf(s, raw, cut.name_hash);
  if (s.row == kNotCounted) return State::SkipDoor;
  if (s.row < 0)
    WriteTrace(s.trace,
               {"DOORS table full, not counted: ", MapDoorName(s.cfg.sub, s.cfg.excl, raw)});
  return State::ReadReturn;
}

// The line after a launch line is its return line, whatever it holds. A
// launch on the last line of the log has none and returns at its start.
State ReadReturn(Scan& s) {
  if (Exhausted(s.log)) {
    if (s.row >= 0)
      RecordLaunch(s.doors, s.row, s.start, s.start, LaunchMinutes(s.start, s.start), s.launch_date,
                   s.call_number, s.trace);
    return State::Done;
  }
  NextLine(s.log);
  if (s.trace.on) TraceLogLine(s.trace, '&', LineRead(s.log));
  if (s.row >= 0) {
    const ReturnFacts& f = FactOf(s.log, kFollowsLaunch).back;
    const std::string_view ret = f.door_at != 0 ? f.ret.view() : s.start.view();
    // The minutes are known when the launch line came just before, in the
    // same block.
    const float minutes = f.minutes_known ? f.minutes : LaunchMinutes(s.start, ret);
    RecordLaunch(s.doors, s.row, s.start, ret, minutes, s.launch_date, s.call_number, s.trace);
  }
  return State::Advance;
}

State FindLogon(Scan& s) {
  if (!ReadUntil(s, '#', kHoldsLoggedOn, true)) return State::Done;
  // The logon line of an accepted call is also a line of that call.
  if (!AcceptLogon(s)) return State::SkipCall;
  return ExamineCallLine(s, Marks(s.log));
}

State Examine(Scan& s) {
  const std::uint8_t marks = Marks(s.log);
  if (marks & kHoldsCallHeader) {
    s.seclvl = 0;
    return State::FindLogon;
  }
  return ExamineCallLine(s, marks);
}

// Runs the states from the first to `Done`.
void Run(Scan& s) {
  // What each state reads up to.
  constexpr std::uint8_t kMarkers = kHoldsCallHeader | kHoldsCallNumber | kHoldsLaunch;
  State state = State::Preamble;
  while (state != State::Done) {
    switch (state) {
      case State::Preamble:
        state = ReadUntil(s, '!', kHoldsCallHeader, false) ? State::Examine : State::Done;
        break;
      case State::Examine:
        state = Examine(s);
        break;
      case State::SkipCall:
        state = ReadUntil(s, '$', kHoldsCallEnd, true) ? State::Examine : State::Done;
        break;
      case State::SkipCaller:
        state = ReadUntil(s, '%', kHoldsCallerEnd, true) ? State::Examine : State::Done;
        break;
      case State::SkipDoor:
        state = ReadUntil(s, '^', kHoldsReturned, true) ? State::Examine : State::Done;
        break;
      case State::Advance:
        state = ReadUntil(s, '@', kMarkers, false) ? State::Examine : State::Done;
        break;
      case State::FindLogon:
        state = FindLogon(s);
        break;
      case State::ReadReturn:
        state = ReadReturn(s);
        break;
      case State::Done:
        state = State::Done;
        break;
    }
  }
}

}  // namespace

void ScanLog(const Settings& cfg, const Switches& sw, const Calendar& cal, Doors& doors,
             LogDates& dates, Trace& trace, const ReadAhead& ahead) {
  FileHandle file = OpenInput(cfg.LOG);
  Scan s{cfg, sw, cal, doors, dates, trace, {}, {}, NameTable<int>(kRememberedDoors),
         {},  {}, {},  {},    0,     0,     0,  {}};
  EmptyDoors(doors);
  dates = LogDates{};
  // A launch before any logon is made with the start values: the empty
  // caller, whom record 1 matches, and the empty call date, whose launch
  // date is "/".
  s.launch_date = LaunchDate(s.call_date);
  if (sw.level > 0) {
    OpenUserFile(s.users, cfg.DIR);
    s.caller = SearchCaller(s.users, s.fxnam, s.log.blocks.memo);
  }
  StartLogBlocks(s.log.blocks, file.get(), cfg.LOG,
                 ahead.workers < 0 ? WorkersFor(file.get()) : ahead.workers, ahead.block,
                 sw.level > 0 ? &s.users : nullptr);

  // The trace of a traced scan is written in a thread of its own. A block it
  // could not write fails the scan before anything that went wrong after it.
  BackgroundWriter writer;
  if (trace.on) StartBackground(writer, trace.file);
  try {
    Run(s);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    FinishBackground(writer);
    std::rethrow_exception(failure);
  }
  FinishBackground(writer);
  CloseUserFile(s.users);
}

}  // namespace quillmar
