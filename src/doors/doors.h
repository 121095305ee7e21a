#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "doors/figure.h"
#include "host/trace.h"
#include "text/short_text.h"

namespace quillmar {

constexpr int kDoorRows = 251;

// FindOrAddDoor's answer for a new name when every row is in use.
constexpr int kTableFull = -1;

// The log of a LastCall# that holds its start value: no log of the run.
constexpr int kNoLog = -1;

// One row of DOORS: Door Name, LastDate, Times, Minutes, FirstDate, LastCall#.
struct DoorRow {
  std::string name;
  std::string last_date = "00/00/00";
  Figure times;    // empty until a launch is counted
  Figure minutes;  // empty until a launch is recorded
  std::string first_date = "99/99/99";
  Figure last_call;
  // Which of the run's logs LastCall# was counted in; kNoLog while it holds
  // its start value, which a launch of any log meets as in a run of one log.
  // Two nodes may number their calls alike: only a call of the same log
  // repeats.
  int last_log = kNoLog;
};

// The door statistics table; rows 0 to `last` are in use.
struct Doors {
  std::array<DoorRow, kDoorRows> rows;
  int last = -1;
};

// Empties the table.
void EmptyDoors(Doors& doors);

// The name under which a launch of `raw` is counted: each `sub` entry
// ("pattern,replacement") whose pattern occurs in the name replaces the whole
// name, in list order; then an `excl` entry that occurs empties it. Empty
// means not counted. The result views `raw` or a sub entry. Fails on a sub
// entry without a comma.
std::string_view MapDoorName(const std::vector<std::string>& sub,
                             const std::vector<std::string>& excl, std::string_view raw);

// The row whose Door Name equals `name`, added when there is none;
// kTableFull when the name is new and all rows are in use.
int FindOrAddDoor(Doors& doors, std::string_view name);

// LaunchMinutes for texts that are not both hh:mm with digits.
float OddLaunchMinutes(std::string_view start, std::string_view ret);

// Whether `t` is hh:mm with digits where LaunchMinutes reads them.
inline bool IsClock(std::string_view t) {
  const auto digit = [](char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c - '0') < 10);
  };
  // One test of all four: every launch's times are read, and they are
  // nearly always clock times.
  return t.size() == 5 && (digit(t[0]) & digit(t[1]) & digit(t[3]) & digit(t[4]));
}

// A row as FindOrAddDoor adds it for `name`: nothing counted yet.
DoorRow NewDoorRow(std::string_view name);

// Minutes from the hh:mm texts `start` to `ret`, both ends counted; a return
// hour below the start hour is taken as the next day.
inline float LaunchMinutes(std::string_view start, std::string_view ret) {
  // Times as the log writes them need only whole numbers, which give the
  // same result exactly.
  if (!(IsClock(start) && IsClock(ret))) return OddLaunchMinutes(start, ret);
  const auto two = [](const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); };
  const int sh = two(start.data()), rh = two(ret.data());
  return static_cast<float>((rh < sh ? rh + 24 : rh) * 60 + two(ret.data() + 3) -
                            (sh * 60 + two(start.data() + 3)) + 1);
}

// The launch date YY/MM/DD of the call date MM/DD/YY.
ShortText LaunchDate(std::string_view call_date);

// Records one launch in `row`, made in a call of the run's log number `log`:
// its LaunchMinutes, its `launch_date` (the LaunchDate of the call) against
// LastDate and FirstDate, and one more in Times unless `call_number` is
// LastCall#'s value and LastCall# was counted in the same log or holds the
// start value.
void RecordLaunch(Doors& doors, int row, std::string_view start, std::string_view ret,
                  const ShortText& launch_date, float call_number, int log, Trace& trace);

// RecordLaunch into the row `r`, of whichever table.
void RecordLaunch(DoorRow& r, std::string_view start, std::string_view ret,
                  const ShortText& launch_date, float call_number, int log, Trace& trace);

}  // namespace quillmar
