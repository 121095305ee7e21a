#include "log/scan.h"

#include "host/files.h"
#include "log/security.h"
#include "text/cut.h"
#include "text/failure.h"
#include "text/lines.h"
#include "text/number.h"
#include "text/search.h"

namespace quillmar {
namespace {

constexpr std::string_view kCallHeader = "*************";  // 13
constexpr std::string_view kCallEnd = "************";      // 12
constexpr std::string_view kCallerEnd = "********";        // 8
constexpr std::string_view kLoggedOn = "logged on";
constexpr std::string_view kCallNumber = "Call Number";
constexpr std::string_view kLaunch = "Executed door:";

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

Needles One(std::string_view a) { return Needles{{a, {}, {}}, 1}; }

struct Scan {
  const Settings& cfg;
  const Switches& sw;
  const Calendar& cal;
  Doors& doors;
  LogDates& dates;
  Trace& trace;
  LineReader log;
  UserFile users;
  std::string fxnam;
  std::string call_date;
  std::string key;  // the call date rearranged for the window test
  float call_number = 0;
  float seclvl = 0;
  int row = 0;        // the launch waiting for its return line: its row (-1: not kept)
  std::string start;  // and its start time
};

[[noreturn]] void FailLine(const Scan& s, std::string reason) {
  Fail(Failure{"", s.cfg.LOG, std::move(reason), LineNumber(s.log)});
}

// Reads lines, each traced with `prefix`, until one contains a needle; false
// when the log ends first. With `end_wins`, a needle on the last line does not
// count either. Without tracing, the lines in between are passed over unread.
bool ReadUntil(Scan& s, char prefix, const Needles& needles, bool end_wins) {
  bool found;
  if (!s.trace.on) {
    found = ReadLineWith(s.log, needles);
  } else {
    // Every line is traced; whether one holds a needle comes from one search
    // ahead over the block.
    Lookahead ahead;
    found = false;
    while (!found && !Exhausted(s.log)) {
      WriteTrace(s.trace, {std::string_view(&prefix, 1), ReadLine(s.log)});
      found = LineHolds(s.log, needles, ahead);
    }
  }
  return found && !(end_wins && Exhausted(s.log));
}

// The logon line that follows a call header: local test, caller, window.
// Returns true when the call is accepted; otherwise the rest of the call is
// skipped.
bool AcceptLogon(Scan& s) {
  const std::string_view line = s.log.line;
  static constexpr Needles kLogon{{" 0 baud", kLoggedOn, {}}, 2};
  long long at[3];
  InstrEach(line, kLogon, at);
  if (at[0] != 0 && !s.sw.local) {
    WriteTrace(s.trace, "Excluding local caller");
    return false;
  }
  const long long p = at[1];
  if (p == 1) FailLine(s, "the logon line begins with \"logged on\"");
  s.fxnam = Left(line, p - 2);
  s.call_date = Mid(line, p + 13, 8);
  std::string& key = s.key;  // reused, so no call allocates
  key.assign(Mid(s.call_date, 7, 2));
  key.append(Mid(s.call_date, 6, 1));
  key.append(Left(s.call_date, 5));
  if (key < s.cal.Lowdate || key > s.cal.Highdate) {
    WriteTrace(s.trace, {"Excluding entry from ", key});
    return false;
  }
  if (key < s.dates.Mindate) s.dates.Mindate = key;
  if (key > s.dates.Maxdate) s.dates.Maxdate = key;
  return true;
}

void TakeCallNumber(Scan& s) {
  const std::string_view line = s.log.line;
  static constexpr Needles kNumber{{"Number", ".", {}}, 2};
  long long at[3];
  InstrEach(line, kNumber, at);
  const long long n = at[0];
  const long long dot = at[1];
  if (dot == 0) FailLine(s, "no \".\" after the call number");
  if (dot < n + 7) FailLine(s, "the first \".\" stands before the call number");
  double value;
  if (!ReadNumber(Mid(line, n + 7, dot - n - 7), value) || !FitsSingle(value))
    FailLine(s, "the call number is too large");
  s.call_number = static_cast<float>(value);
}

// The markers `Examine` tests, found in one pass over the line.
constexpr Needles kMarkers{{kCallHeader, kCallNumber, kLaunch}, 3};

// Steps 5 and 6 of `Examine`: the call number, then a launch; `at` holds the
// positions of kMarkers in the line. A launch of a counted call leaves its
// row and start time for `ReadReturn`.
State ExamineCallLine(Scan& s, const long long at[3]) {
  if (at[1] != 0) TakeCallNumber(s);
  if (at[2] == 0) return State::Advance;
  if (s.sw.level > 0 && s.seclvl == 0) {
    s.seclvl = static_cast<float>(CallerLevel(s.users, s.fxnam, s.trace));
    if (IsExcludedLevel(s.fxnam, s.seclvl, s.sw.level, s.trace)) return State::SkipCaller;
  }
  const std::string_view line = s.log.line;
  static constexpr Needles kDoor{{"door:", " at ", {}}, 2};
  long long cut[3];
  InstrEach(line, kDoor, cut);
  const long long d = cut[0];
  const long long a = cut[1];
  if (a == 0) FailLine(s, "no \" at \" after the door name");
  if (a - d - 6 < 0) FailLine(s, "the first \" at \" stands before the door name");
  const std::string_view raw = Mid(line, d + 6, a - d - 6);
  s.start = Mid(line, a + 4, 5);
  WriteTrace(s.trace, {"Found: ", raw, " on ", s.call_date});
  const std::string_view name = MapDoorName(s.cfg.sub, s.cfg.excl, raw);
  if (name.empty()) return State::SkipDoor;
  s.row = FindOrAddDoor(s.doors, name);
  if (s.row < 0) WriteTrace(s.trace, {"DOORS table full, not counted: ", name});
  return State::ReadReturn;
}

// The line after a launch line is its return line, whatever it holds. A
// launch on the last line of the log has none and returns at its start.
State ReadReturn(Scan& s) {
  std::string ret = s.start;
  const bool more = !Exhausted(s.log);
  if (more) {
    const std::string_view back = ReadLine(s.log);
    WriteTrace(s.trace, {"&", back});
    const long long r = InstrLine(back, "door at");
    if (r != 0) ret = Mid(back, r + 8, 5);
  }
  if (s.row >= 0) RecordLaunch(s.doors, s.row, s.start, ret, s.call_date, s.call_number, s.trace);
  return more ? State::Advance : State::Done;
}

State FindLogon(Scan& s) {
  if (!ReadUntil(s, '#', One(kLoggedOn), true)) return State::Done;
  // The logon line of an accepted call is also a line of that call.
  if (!AcceptLogon(s)) return State::SkipCall;
  long long at[3];
  InstrEach(s.log.line, kMarkers, at);
  return ExamineCallLine(s, at);
}

State Examine(Scan& s) {
  long long at[3];
  InstrEach(s.log.line, kMarkers, at);
  if (at[0] != 0) {
    s.seclvl = 0;
    return State::FindLogon;
  }
  return ExamineCallLine(s, at);
}

}  // namespace

void ScanLog(const Settings& cfg, const Switches& sw, const Calendar& cal, Doors& doors,
             LogDates& dates, Trace& trace) {
  FileHandle file = OpenInput(cfg.LOG);
  Scan s{cfg, sw, cal, doors, dates, trace, {}, {}, {}, {}, {}, 0, 0, 0, {}};
  StartReading(s.log, file.get(), cfg.LOG);
  EmptyDoors(doors);
  dates = LogDates{};
  if (sw.level > 0) OpenUserFile(s.users, cfg.DIR);

  State state = State::Preamble;
  while (state != State::Done) {
    switch (state) {
      case State::Preamble:
        state = ReadUntil(s, '!', One(kCallHeader), false) ? State::Examine : State::Done;
        break;
      case State::Examine:
        state = Examine(s);
        break;
      case State::SkipCall:
        state = ReadUntil(s, '$', One(kCallEnd), true) ? State::Examine : State::Done;
        break;
      case State::SkipCaller:
        state = ReadUntil(s, '%', One(kCallerEnd), true) ? State::Examine : State::Done;
        break;
      case State::SkipDoor:
        state = ReadUntil(s, '^', One("Returned"), true) ? State::Examine : State::Done;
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
  CloseUserFile(s.users);
}

}  // namespace quillmar
