/*
 * Keeps per-door launch statistics in a fixed table. A raw door name goes through the substitution
 * and exclusion lists, and the resulting name finds or adds a row. A launch is then recorded in
 * that row from its clock texts, its date turned year first, its call number and its log. Minutes
 * grow with every launch, while the launch count skips a repeat of the call last counted in the
 * same log.
 */
#include "doors/doors.h"

#include <cmath>
#include <cstring>

#include "text/cut.h"
#include "text/extended.h"
#include "text/failure.h"
#include "text/number.h"
#include "text/search.h"
#include "text/short_text.h"

namespace quillmar {

void EmptyDoors(Doors& doors) {
  for (int i = 0; i <= doors.last; ++i) doors.rows[static_cast<size_t>(i)] = DoorRow{};
  doors.last = -1;
}

std::string_view MapDoorName(const std::vector<std::string>& sub,
                             const std::vector<std::string>& excl, std::string_view raw) {
  std::string_view name = raw;
  for (const std::string& entry : sub) {
    // Positions count from 1: in "Trade,TW2002" the comma is at 6, so the pattern is the first 5
    // characters and the replacement starts at 7. The result may view this entry, so `sub` must
    // outlive it.
    const long long comma = Instr(entry, ",");
    if (comma == 0) Fail("the SUB= entry \"" + entry + "\" has no comma");
    if (Contains(name, Left(entry, comma - 1))) name = Mid(entry, comma + 1);
  }
  for (const std::string& pattern : excl)
    if (Contains(name, pattern)) name = {};
  return name;
}

int FindOrAddDoor(Doors& doors, std::string_view name) {
  for (int i = 0; i <= doors.last; ++i)
    if (doors.rows[static_cast<size_t>(i)].name == name) return i;
  // Tested only after the search, so a full table still finds the names it holds.
  if (doors.last == kDoorRows - 1) return kTableFull;
  doors.rows[static_cast<size_t>(++doors.last)] = NewDoorRow(name);
  return doors.last;
}

DoorRow NewDoorRow(std::string_view name) {
  DoorRow row;
  row.name = name;
  SetText(row.last_call, "0");
  return row;
}

float OddLaunchMinutes(std::string_view start, std::string_view ret) {
  const double start_hour = ValSingle(Left(start, 2));
  const double start_minute = ValSingle(Right(start, 2));
  double return_hour = ValSingle(Left(ret, 2));
  const double return_minute = ValSingle(Right(ret, 2));
  // Only hours are compared: 23:50 to 00:05 becomes 24:05 and gives 16, but 10:50 to 10:20 gives
  // -29.
  if (return_hour < start_hour) return_hour = ToSingle(return_hour + 24);
  // Values read from two characters keep every sum exact in double precision.
  return ToSingle((return_hour * 60 + return_minute) - (start_hour * 60 + start_minute) + 1);
}

ShortText LaunchDate(std::string_view call_date) {
  ShortText date;
  if (call_date.size() == 8) {  // MM/DD/YY, the form the log writes
    const char* c = call_date.data();
    const char d[8] = {c[6], c[7], '/', c[0], c[1], c[2], c[3], c[4]};
    date = std::string_view(d, 8);
    return date;
  }
  // Two year characters, the slash and five more fill at most 8.
  char buf[8];
  const std::string_view yy = Right(call_date, 2), mmdd = Left(call_date, 5);
  std::memcpy(buf, yy.data(), yy.size());
  buf[yy.size()] = '/';
  std::memcpy(buf + yy.size() + 1, mmdd.data(), mmdd.size());
  date = std::string_view(buf, yy.size() + 1 + mmdd.size());
  return date;
}

void RecordLaunch(Doors& doors, int row, std::string_view start, std::string_view ret,
                  const ShortText& launch_date, float call_number, int log, Trace& trace) {
  RecordLaunch(doors.rows[static_cast<size_t>(row)], start, ret, launch_date, call_number, log,
               trace);
}

void RecordLaunch(DoorRow& r, std::string_view start, std::string_view ret,
                  const ShortText& launch_date, float call_number, int log, Trace& trace) {
  const float minutes = LaunchMinutes(start, ret);
  if (trace.on)
    WriteTrace(trace, {"Added: ", r.name, " - ", start, " to ", ret, " = ", PrintedSingle(minutes),
                       " min."});
  const std::string_view date = launch_date;
  // Year-first texts sort by date within a century, and the start values 00/00/00 and 99/99/99
  // both yield to a first ordinary date.
  if (TextLess(r.last_date, date)) r.last_date = date;
  if (TextLess(date, r.first_date)) r.first_date = date;
  // A whole figure held plain stays whole and plain when a whole number is
  // added, which is what the rules give: the tests are made once.
  const bool same_call = static_cast<double>(call_number) == r.last_call.value &&
                         (r.last_log == log || r.last_log == kNoLog);
  if (!same_call) {
    if (r.times.plain && r.times.value < kPlainBelow - 1) {
      r.times.value += 1;
    } else {
      SetDouble(r.times, AddToDouble(r.times.value, 1));
    }
    // The stored figure keeps seven digits: 12345678 becomes 12345680, so that call never matches
    // and counts again.
    SetSingle(r.last_call, call_number);
    r.last_log = log;
  } else {
    WriteTrace(trace, "2nd or more, not counted.");
  }
  // Two whole addends each below half the limit cannot sum past it.
  if (r.minutes.plain && std::fabs(r.minutes.value) < kPlainBelow / 2 &&
      IsWholeBelow(minutes, kPlainBelow / 2)) {
    r.minutes.value += minutes;
  } else {
    SetDouble(r.minutes, AddToDouble(r.minutes.value, minutes));
  }
}

}  // namespace quillmar
