#include "log/scan.h"

#include <deque>
#include <exception>
#include <string>
#include <string_view>

#include "host/files.h"
#include "log/ahead.h"
#include "log/marks.h"
#include "log/security.h"
#include "text/cut.h"
#include "text/failure.h"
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

// The log as the scan reads it: block after block of lines, each with its
// marked lines. A line is read when the scan passes it; only a traced scan
// looks at the lines between the marked ones.
struct LogCursor {
  LogAhead* ahead = nullptr;  // the run's, which reads log after log
  LineBlocks blocks;
  long long taken = 0;                 // chunks taken from `ahead`
  const LogChunk* held[4] = {};        // chunks the blocks may refer to
  TextBlock block;                     // the block of the line last read
  const MarkedLines* marks = nullptr;  // its marked lines
  MarkedLines joined;                  // the marks of a block of joined lines
  size_t mark = 0;                     // the next marked line of the block
  size_t next = 0;                     // the index in the block of the next line
  size_t at = 0;                       // where it begins, when traced
  size_t marker = 0;                   // which of ahead.markers marked the block
  const MarkedLine* line = nullptr;    // the marked line last read, if marked
  long long number = 0;                // the number of the line last read, from 1
};

// Gives back every chunk still held, at the end of the log.
void GiveBackHeld(LogCursor& c) {
  for (const LogChunk*& h : c.held)
    if (h != nullptr) {
      GiveBack(*c.ahead, h);
      h = nullptr;
    }
}

// Gives back to the read-ahead the chunks the blocks no longer refer to.
void GiveBackFreed(LogCursor& c) {
  for (int i = 0; i < c.blocks.nfreed; ++i)
    for (const LogChunk*& h : c.held)
      if (h != nullptr && &h->text == c.blocks.freed[i]) {
        GiveBack(*c.ahead, h);
        h = nullptr;
      }
  c.blocks.nfreed = 0;
}

void TakeNextChunk(LogCursor& c) {
  GiveBackFreed(c);
  const LogChunk* chunk = TakeChunk(*c.ahead, c.taken++);
  for (const LogChunk*& h : c.held)
    if (h == nullptr) {
      h = chunk;
      break;
    }
  GiveChunk(c.blocks, &chunk->text);
}

// The chunk of a block of a chunk's own lines, which the blocks hold.
const LogChunk& ChunkOf(const LogCursor& c, const TextChunk* text) {
  size_t i = 0;
  while (c.held[i] == nullptr || &c.held[i]->text != text) ++i;
  return *c.held[i];
}

// Moves to the next block with lines; false at the end of the log.
bool NextBlockOf(LogCursor& c, const Marking& with) {
  for (;;) {
    if (c.blocks.done) return false;
    while (NextBlock(c.blocks, c.block) == BlockNeed::Chunk) TakeNextChunk(c);
    GiveBackFreed(c);
    if (c.block.lines == 0) continue;
    if (c.block.chunk != nullptr) {
      const LogChunk& chunk = ChunkOf(c, c.block.chunk);
      c.marks = &chunk.marks;
      c.marker = chunk.marker;
    } else {
      MarkLines(c.block, with, c.joined);
      c.marks = &c.joined;
      c.marker = 0;
    }
    c.mark = 0;
    c.next = 0;
    c.at = c.block.begin;
    return true;
  }
}

// Whether a line follows the line last read.
bool LineFollows(LogCursor& c) {
  if (c.next < c.block.lines) return true;
  bool follows;
  while (LineFollows(c.blocks, follows) == BlockNeed::Chunk) TakeNextChunk(c);
  GiveBackFreed(c);
  return follows;
}

// Reads lines, each traced with `prefix` when tracing, until one holds a
// marker of `want` (with `want` 0: one line); false when the log ends first.
bool ReadUntil(LogCursor& c, Trace& trace, char prefix, Marks want, const Marking& with) {
  for (;;) {
    if (c.next == c.block.lines && !NextBlockOf(c, with)) return false;
    const std::vector<MarkedLine>& marked = c.marks->lines;
    if (!trace.on) {
      // Only marked lines can end the search; the others pass unread.
      for (; c.mark < marked.size(); ++c.mark) {
        const MarkedLine& l = marked[c.mark];
        if (want == 0 ? l.line == c.next : (l.marks & want) != 0) {
          c.line = &l;
          c.next = l.line + 1;
          c.number = c.block.before + static_cast<long long>(c.next);
          ++c.mark;
          return true;
        }
      }
      c.next = c.block.lines;
      continue;
    }
    while (c.next < c.block.lines) {
      const LineAt line = LineFrom(c.block, c.at);
      TraceLogLine(trace, prefix, line.text);
      c.at = line.next;
      const bool is_marked = c.mark < marked.size() && marked[c.mark].line == c.next;
      ++c.next;
      c.number = c.block.before + static_cast<long long>(c.next);
      if (!is_marked) {
        if (want == 0) {
          c.line = nullptr;
          return true;
        }
        continue;
      }
      const MarkedLine& l = marked[c.mark++];
      if (want == 0 || (l.marks & want) != 0) {
        c.line = &l;
        return true;
      }
    }
  }
}

std::string_view TextOf(const LogCursor& c, std::uint32_t at, std::uint32_t size) {
  return std::string_view(c.block.text + at, size);
}

// The row each launched door name was counted in, so that a name seen before
// is neither mapped nor looked up again. Names beyond the first 4096 are
// mapped each time.
constexpr size_t kRememberedDoors = 4096;
constexpr int kNotCounted = kTableFull - 1;  // SUB= and EXCL= leave no name

// What a scan gathers over the logs of a run: it stays from one log to the
// next, and so do the read-ahead and the numbers its markers gave names.
struct Gathered {
  Doors& doors;
  LogDates& dates;
  UserFile& users;
  LogAhead& ahead;
  NameTable<int> door_rows{kRememberedDoors};
  // Per ChunkMarker: the row of each door name it numbered, once known.
  std::vector<std::vector<int>> rows_of;
};

// The state of the scan of one log.
struct Scan {
  const Settings& cfg;
  const std::string& name;  // the log as shown, for failures
  int index;                // which of the run's logs it is, from 0
  const Switches& sw;
  const Calendar& cal;
  Trace& trace;
  Gathered& got;
  LogCursor& log;
  Marking with;  // what the scan's thread marks lines with
  std::string fxnam;
  CallerSearch caller;  // the search for fxnam in the user file
  ShortText call_date;
  ShortText launch_date;
  float call_number = 0;
  float seclvl = 0;
  int row = 0;      // the launch waiting for its return line: its row, or kTableFull
  ShortText start;  // and its start time
};

[[noreturn]] void FailLine(const Scan& s, Fault why) {
  Fail(Failure{"", s.name, FaultText(why), s.log.number});
}

// Reads up to a line marked with `want`; with `end_wins`, the log's last
// line does not count.
bool ReadUntil(Scan& s, char prefix, Marks want, bool end_wins) {
  return ReadUntil(s.log, s.trace, prefix, want, s.with) && !(end_wins && !LineFollows(s.log));
}

const Fact& FactOf(const Scan& s, Form form) { return FactOf(*s.log.marks, *s.log.line, form); }

// The logon line that follows a call header: local test, caller, window.
// Returns true when the call is accepted; otherwise the rest of the call is
// skipped.
bool AcceptLogon(Scan& s) {
  const Fact& f = FactOf(s, Form::kLogon);
  if (f.logon.local && !s.sw.local) {
    WriteTrace(s.trace, "Excluding local caller");
    return false;
  }
  if (f.fault != Fault::kNone) FailLine(s, f.fault);
  if (s.sw.level > 0) {  // only the user file asks for the caller
    // The search made while marking gives the level; the name itself only
    // the trace needs (see CallerLevel), and reading it from a line another
    // processor marked would cost more than the rest of the call.
    if (s.trace.on) s.fxnam = TextOf(s.log, f.logon.caller_at, f.logon.caller_size);
    s.caller = f.logon.search;
  }
  s.call_date = f.logon.call_date;
  s.launch_date = LaunchDate(s.call_date);
  // The date MM/DD/YY rearranged as YY/MM/DD, which sorts by day; the
  // separator is the log's own sixth character.
  const std::string_view date = s.call_date;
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
  if (TextLess(k, s.cal.Lowdate) || TextLess(s.cal.Highdate, k)) {
    WriteTrace(s.trace, {"Excluding entry from ", k});
    return false;
  }
  s.got.dates.accepted = true;
  if (TextLess(k, s.got.dates.Mindate)) s.got.dates.Mindate = k;
  if (TextLess(s.got.dates.Maxdate, k)) s.got.dates.Maxdate = k;
  return true;
}

// The row a launch of `raw` is counted in, kNotCounted, or kTableFull. Rows are never taken away
// during the scan, so a name's row stays its row.
int RowOf(Scan& s, std::string_view raw, std::uint32_t hash) {
  auto& known = EntryOf(s.got.door_rows, raw, hash);
  if (known.used) return known.value;
  const std::string_view name = MapDoorName(s.cfg.sub, s.cfg.excl, raw);
  const int row = name.empty() ? kNotCounted : FindOrAddDoor(s.got.doors, name);
  Remember(s.got.door_rows, known, raw, hash, row);
  return row;
}

// RowOf the door of a launch, by the number the marking gave its name: the
// name's bytes are compared only the first time.
constexpr int kUnknownRow = kTableFull - 2;
int RowOf(Scan& s, const LaunchFact& f) {
  const std::string_view raw = TextOf(s.log, f.name_at, f.name_size);
  if (f.door == kNoId) return RowOf(s, raw, f.name_hash);
  int& row = s.got.rows_of[s.log.marker][f.door];
  if (row == kUnknownRow) row = RowOf(s, raw, f.name_hash);
  return row;
}

// Steps 5 and 6 of `Examine`: the call number, then a launch. A launch of a
// counted call leaves its row and start time for `ReadReturn`.
State ExamineCallLine(Scan& s) {
  const Marks marks = s.log.line->marks;
  if (marks & MarkOf(Marker::kCallNumber)) {
    const Fact& f = FactOf(s, Form::kNumber);
    if (f.fault != Fault::kNone) FailLine(s, f.fault);
    s.call_number = f.number.number;
  }
  if (!(marks & MarkOf(Marker::kLaunch))) return State::Advance;
  if (s.sw.level > 0 && s.seclvl == 0) {
    s.seclvl = static_cast<float>(CallerLevel(s.got.users, s.fxnam, s.caller, s.trace));
    if (IsExcludedLevel(s.fxnam, s.seclvl, s.sw.level, s.trace)) return State::SkipCaller;
  }
  const Fact& f = FactOf(s, Form::kLaunch);
  if (f.fault != Fault::kNone) FailLine(s, f.fault);
  const std::string_view raw = TextOf(s.log, f.launch.name_at, f.launch.name_size);
  s.start = f.launch.start;
  WriteTrace(s.trace, {"Found: ", raw, " on ", s.call_date});
  s.row = RowOf(s, f.launch);
  if (s.row == kNotCounted) return State::SkipDoor;
  if (s.row == kTableFull)
    WriteTrace(s.trace,
               {"DOORS table full, not counted: ", MapDoorName(s.cfg.sub, s.cfg.excl, raw)});
  return State::ReadReturn;
}

// The line after a launch line is its return line, whatever it holds. A
// launch on the last line of the log has none and returns at its start.
State ReadReturn(Scan& s) {
  if (!LineFollows(s.log)) {
    if (s.row != kTableFull)
      RecordLaunch(s.got.doors, s.row, s.start, s.start, s.launch_date, s.call_number, s.index,
                   s.trace);
    return State::Done;
  }
  ReadUntil(s.log, s.trace, '&', 0, s.with);
  if (s.row != kTableFull) {
    // The line after a launch line is always marked, with its return time.
    const ReturnFact& back = FactOf(s, Form::kReturn).back;
    const std::string_view ret = back.found ? back.ret.view() : s.start.view();
    RecordLaunch(s.got.doors, s.row, s.start, ret, s.launch_date, s.call_number, s.index, s.trace);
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

// Runs the states from the first to `Done`.
void Run(Scan& s) {
  // What `Advance` reads up to: the lines `Examine` acts on.
  constexpr Marks kCallLines =
      MarkOf(Marker::kCallHeader) | MarkOf(Marker::kCallNumber) | MarkOf(Marker::kLaunch);
  State state = State::Preamble;
  while (state != State::Done) {
    switch (state) {
      case State::Preamble:
        state =
            ReadUntil(s, '!', MarkOf(Marker::kCallHeader), false) ? State::Examine : State::Done;
        break;
      case State::Examine:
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
  }
}

// Scans the log that got.ahead reads, named `name` and number `index` of
// the run, into what `got` gathers, with a scan state of its own from the
// start values, and gives back every chunk it took. Each log of a run is
// scanned so; what `got` holds goes on from one to the next.
void ScanOneLog(const std::string& name, int index, const Settings& cfg, const Switches& sw,
                const Calendar& cal, Trace& trace, Gathered& got) {
  LogCursor log;
  log.ahead = &got.ahead;
  StartBlocks(log.blocks, name);
  SizeMarks(log.joined, 1 << 12);
  const UserFile* users = got.users.open ? &got.users : nullptr;
  ChunkMarker& own = got.ahead.markers[0];
  Scan s{cfg, name, index, sw, cal, trace, got, log, Marking{users, &own.callers, &own.doors},
         {},  {},   {},    {}, 0,   0,     0,   {}};
  // A launch before any logon is made with the start values: the empty
  // caller, whom record 1 matches, and the empty call date, whose launch
  // date is "/".
  s.launch_date = LaunchDate(s.call_date);
  if (users != nullptr) s.caller = SearchCaller(*users, s.fxnam, own.callers);
  Run(s);
  GiveBackHeld(log);
}

// The workers for the logs of a run, when `how` leaves them to the scan: as
// many as for one log of their total size.
ReadAhead ForLogs(const std::vector<LogName>& logs, const ReadAhead& how) {
  if (how.workers >= 0 || logs.size() < 2) return how;
  // Each size costs a look at the file, and the sum matters only until
  // workers pay.
  std::uint64_t total = 0;
  for (size_t i = 0; i < logs.size() && !WorkersPay(total, how.chunk); ++i)
    total += PlainFileSize(logs[i].host);
  return ReadAhead{WorkersFor(total, how.chunk), how.chunk};
}

// The logs opened ahead of the scan, so that the workers go on into the
// next logs while the scan is in one: many small logs are read as fast as
// one large one.
struct OpenLog {
  FileHandle file;
  long long chunks = 0;  // the chunks of it the workers may read
};
struct OpenLogs {
  std::deque<OpenLog> open;  // the log being scanned first, then those after it
  size_t next = 0;           // the next log to open
  // A log could not be opened ahead (under a tight limit of open files, say):
  // the scan opens it itself when it comes to it, after closing the log
  // before, and only that open fails the run.
  bool stalled = false;
};

// Files open at once beyond the log being scanned.
constexpr size_t kLogsAhead = 32;

// Adds logs[o.next], open as `f`, for the read-ahead.
void AddNext(OpenLogs& o, const std::vector<LogName>& logs, LogAhead& a, FileHandle f) {
  const long long n = AddLog(a, f.get(), logs[o.next].shown);
  o.open.push_back(OpenLog{std::move(f), n});
  ++o.next;
}

// Opens the logs after logs[i] (which is open) while the workers could use
// more: until they hold a chunk for every slot, kLogsAhead logs at most. A log
// that cannot be opened stalls it until the scan has opened that log itself,
// so that the console, the trace and the failures are those of logs opened
// in turn.
void OpenAhead(OpenLogs& o, const std::vector<LogName>& logs, size_t i, LogAhead& a) {
  long long chunks = 0;
  for (size_t k = 1; k < o.open.size(); ++k) chunks += o.open[k].chunks;
  while (!o.stalled && o.next < logs.size() && o.next - i <= kLogsAhead &&
         chunks < static_cast<long long>(a.slots.size())) {
    int error = 0;
    FileHandle f = TryOpenInput(logs[o.next].host, error);
    if (!f) {
      o.stalled = true;
      return;
    }
    AddNext(o, logs, a, std::move(f));
    chunks += o.open.back().chunks;
  }
}
}  // namespace

void ScanLog(const Settings& cfg, const Switches& sw, const Calendar& cal,
             const std::vector<LogName>& logs, Doors& doors, LogDates& dates, Trace& trace,
             Console& con, const ReadAhead& how) {
  EmptyDoors(doors);
  dates = LogDates{};
  UserFile users;
  // The trace of a traced scan is written in a thread of its own. A block it
  // could not write fails the scan before anything that went wrong after it.
  BlockWriter writer;
  // One log named as written keeps the trace it always had; under a pattern
  // the trace says which log its lines come from.
  const bool pattern = IsLogPattern(cfg.LOG);
  // The logs outlive the read-ahead, whose workers read them.
  OpenLogs open;
  try {
    LogAhead ahead;
    Gathered got{doors, dates, users, ahead, NameTable<int>{kRememberedDoors}, {}};
    for (size_t i = 0; i < logs.size(); ++i) {
      const LogName& log = logs[i];
      PrintLine(con, "Analyzing " + log.shown, kYellow);
      if (pattern) WriteTrace(trace, {"Analyzing ", log.shown});
      if (i == 0) {
        FileHandle first = OpenInput(log.host, log.shown);
        if (sw.level > 0) OpenUserFile(users, cfg.DIR);
        if (trace.on) StartBlockWriter(writer, trace.file);
        StartAhead(ahead, first.get(), log.shown, ForLogs(logs, how),
                   users.open ? &users : nullptr);
        open.open.push_back(OpenLog{std::move(first), ahead.logs.front().chunks});
        open.next = 1;
        for (const ChunkMarker& m : ahead.markers)
          got.rows_of.emplace_back(m.doors.names, kUnknownRow);
      } else if (open.next == i) {
        AddNext(open, logs, ahead, OpenInput(log.host, log.shown));
        open.stalled = false;
      }
      OpenAhead(open, logs, i, ahead);
      ScanOneLog(log.shown, static_cast<int>(i), cfg, sw, cal, trace, got);
      EndLog(ahead);
      open.open.pop_front();
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    FinishBlockWriter(writer);
    std::rethrow_exception(failure);
  }
  FinishBlockWriter(writer);
  CloseUserFile(users);
}

}  // namespace quillmar
