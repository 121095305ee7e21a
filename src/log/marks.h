#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <functional>
#include <string_view>
#include <vector>

#include "text/lines.h"
#include "text/short_text.h"

namespace quillmar {

// What a log line holds of the texts the scan looks for, as bits.
enum Mark : std::uint8_t {
  kHoldsCallHeader = 1,   // "*************" (13)
  kHoldsCallEnd = 2,      // "************" (12)
  kHoldsCallerEnd = 4,    // "********" (8)
  kHoldsReturned = 8,     // "Returned"
  kHoldsLoggedOn = 16,    // "logged on"
  kHoldsCallNumber = 32,  // "Call Number"
  kHoldsLaunch = 64,      // "Executed door:"
  kFollowsLaunch = 128,   // the line before holds "Executed door:"
};

// What is wrong with the call number of a line, if anything.
enum class NumberFault : std::uint8_t { None, NoDot, DotBefore, TooLarge };

// What the scan takes of a marked line, each found only when its mark says
// the scan may ask for it: positions (from 1, 0 for none; lines are shorter
// than 4 GiB, see kMostText) and the texts cut at them, so that the scan
// reads them in order here instead of in the line.
struct LineFacts {
  // With kHoldsLoggedOn: " 0 baud", "logged on", the call date after it, that
  // date as YY/MM/DD for the window test, and the LaunchDate of the call.
  std::uint32_t baud = 0, logged_on = 0;
  ShortText call_date, key, launch_date;
  // With kHoldsCallNumber: "Number", ".", and the number between them.
  std::uint32_t number = 0, dot = 0;
  NumberFault number_fault = NumberFault::None;
  float call_number = 0;
  // With kHoldsLaunch: "door:", " at ", the door name between them (in
  // BlockMarks::names) and its hash, and the start time.
  std::uint32_t door = 0, at = 0;
  std::uint32_t name_at = 0, name_size = 0;
  std::uint32_t name_hash = 0;
  ShortText start;
  // With kFollowsLaunch: "door at" and the return time after it; when the
  // launch is the line before in the block, the minutes from its start.
  std::uint32_t door_at = 0;
  ShortText ret;
  bool minutes_known = false;
  float minutes = 0;
};

// The hash under which door names are remembered.
inline std::uint32_t NameHash(std::string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

// The marks of `line`, but for kFollowsLaunch.
std::uint8_t MarksOf(std::string_view line);

// The facts of `line` that its `marks` call for; a door name is added to
// `names`.
LineFacts FactsOf(std::string_view line, std::uint8_t marks, std::string& names);

// The marks and facts of every line of a block. The first line is given
// kFollowsLaunch, as the block before may end with a launch.
struct BlockMarks {
  std::vector<std::uint8_t> marks;  // one per line
  std::vector<std::uint32_t> fact;  // per line: its index in `facts`, when it has any
  std::vector<LineFacts> facts;
  std::string names;  // the door names of the launch lines
};

// The door name of a launch line's facts.
inline std::string_view NameOf(const BlockMarks& m, const LineFacts& f) {
  return std::string_view(m.names).substr(f.name_at, f.name_size);
}

// Marks the lines of `b`; only lines holding a marker are looked at.
void MarkLines(const TextBlock& b, BlockMarks& m);

}  // namespace quillmar
