#pragma once

// The log scan written the plain way: the lines split one by one, each state
// of the scan a loop over them, every test a search of the line and every
// piece a text cut, as the rules say. The fast scan is checked against it.

#include <string>
#include <string_view>
#include <vector>

#include "calendar/dates.h"
#include "config/settings.h"
#include "config/switches.h"
#include "doors/doors.h"
#include "host/trace.h"
#include "log/user_file.h"
#include "testing/plain_rules.h"
#include "text/cut.h"
#include "text/failure.h"
#include "text/search.h"

namespace quillmar {

// One log of a run for ReferenceScan: its name, for failures and the trace,
// and its bytes.
struct PlainLog {
  std::string name;
  std::string_view bytes;
};

// Scans the bytes of each of `logs` as ScanLog scans the log files: into
// `doors` and `dates`, with `users` open when sw.level is above 0. Each log
// starts from the start values; with `named`, "Analyzing " and its name are
// traced before it. The end of a log ends its scan wherever it comes.
inline void ReferenceScan(const std::vector<PlainLog>& logs, bool named, const Settings& cfg,
                          const Switches& sw, const Calendar& cal, UserFile& users, Doors& doors,
                          LogDates& dates, Trace& trace) {
  EmptyDoors(doors);
  dates = LogDates{};
  for (size_t index = 0; index < logs.size(); ++index) {
    const std::string& name = logs[index].name;
    if (named) WriteTrace(trace, "Analyzing " + name);
    const std::vector<std::string> lines = PlainLines(logs[index].bytes);
    size_t next = 0;  // the index of the next line to read
    std::string line;
    const auto exhausted = [&] { return next >= lines.size(); };
    const auto read = [&](char prefix) {
      line = lines[next++];
      if (trace.on) WriteTrace(trace, std::string(1, prefix) + line);
    };
    const auto fail = [&](Fault why) {
      Fail(Failure{"", name, FaultText(why), static_cast<long long>(next)});
    };
    const int log = static_cast<int>(index);
    std::string fxnam, call_date;
    float call_number = 0, seclvl = 0;
    CallerMemo memo;
    int row = 0;
    std::string start;
    enum {
      kPreamble,
      kExamine,
      kFindLogon,
      kCallLine,
      kSkipCall,
      kSkipCaller,
      kSkipDoor,
      kReadReturn,
      kAdvance,
      kDone
    } state = kPreamble;
    // The skip states: read until a line holds `marker`; the last line does
    // not count.
    const auto skip = [&](char prefix, const char* marker) {
      for (;;) {
        if (exhausted()) return kDone;
        read(prefix);
        if (exhausted()) return kDone;
        if (Contains(line, marker)) return kExamine;
      }
    };
    while (state != kDone) {
      switch (state) {
        case kPreamble:
          if (exhausted()) {
            state = kDone;
            break;
          }
          read('!');
          if (Contains(line, "*************")) state = kExamine;
          break;
        case kExamine:
          if (Contains(line, "*************")) {
            seclvl = 0;
            state = kFindLogon;
          } else {
            state = kCallLine;
          }
          break;
        case kFindLogon: {
          state = skip('#', "logged on");
          if (state == kDone) break;
          const PlainLogonCut logon = PlainLogon(line);
          if (logon.local && !sw.local) {
            WriteTrace(trace, "Excluding local caller");
            state = kSkipCall;
            break;
          }
          if (logon.fault != Fault::kNone) fail(logon.fault);
          fxnam = logon.caller;
          call_date = logon.call_date;
          const std::string key = std::string(Mid(call_date, 7, 2)) +
                                  std::string(Mid(call_date, 6, 1)) +
                                  std::string(Left(call_date, 5));
          if (key < cal.Lowdate || key > cal.Highdate) {
            WriteTrace(trace, "Excluding entry from " + key);
            state = kSkipCall;
            break;
          }
          dates.accepted = true;
          if (key < dates.Mindate) dates.Mindate = key;
          if (key > dates.Maxdate) dates.Maxdate = key;
          state = kCallLine;
          break;
        }
        case kCallLine: {
          if (Contains(line, "Call Number")) {
            const NumberCut number = PlainNumber(line);
            if (number.fault != Fault::kNone) fail(number.fault);
            call_number = number.number;
          }
          if (!Contains(line, "Executed door:")) {
            state = kAdvance;
            break;
          }
          if (sw.level > 0 && seclvl == 0) {
            seclvl = static_cast<float>(
                CallerLevel(users, fxnam, SearchCaller(users, fxnam, memo), trace));
            if (IsExcludedLevel(fxnam, seclvl, sw.level, trace)) {
              state = kSkipCaller;
              break;
            }
          }
          const PlainLaunchCut launch = PlainLaunch(line);
          if (launch.fault != Fault::kNone) fail(launch.fault);
          const std::string& raw = launch.name;
          start = launch.start;
          WriteTrace(trace, "Found: " + raw + " on " + call_date);
          const std::string door(MapDoorName(cfg.sub, cfg.excl, raw));
          if (door.empty()) {
            state = kSkipDoor;
            break;
          }
          row = FindOrAddDoor(doors, door);
          if (row == kTableFull) WriteTrace(trace, "DOORS table full, not counted: " + door);
          state = kReadReturn;
          break;
        }
        case kSkipCall:
          state = skip('$', "************");
          break;
        case kSkipCaller:
          state = skip('%', "********");
          break;
        case kSkipDoor:
          state = skip('^', "Returned");
          break;
        case kReadReturn: {
          if (exhausted()) {
            if (row != kTableFull)
              RecordLaunch(doors, row, start, start, LaunchDate(call_date), call_number, log,
                           trace);
            state = kDone;
            break;
          }
          read('&');
          const std::string ret = PlainReturn(line, start);
          if (row != kTableFull)
            RecordLaunch(doors, row, start, ret, LaunchDate(call_date), call_number, log, trace);
          state = kAdvance;
          break;
        }
        case kAdvance:
          if (exhausted()) {
            state = kDone;
            break;
          }
          read('@');
          state = kExamine;
          break;
        case kDone:
          break;
      }
    }
  }
}

}  // namespace quillmar
