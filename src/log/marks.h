#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "text/lines.h"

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

// The positions (from 1, 0 for none) the scan takes of a marked line, each
// found only when its mark says the scan may ask for it. Lines are shorter
// than 4 GiB (see kMostText).
struct LineFacts {
  std::uint32_t baud = 0, logged_on = 0;         // " 0 baud" and "logged on", with kHoldsLoggedOn
  std::uint32_t number = 0, dot = 0;             // "Number" and ".", with kHoldsCallNumber
  std::uint32_t door = 0, at = 0;                // "door:" and " at ", with kHoldsLaunch
  std::uint32_t door_at = 0;                     // "door at", with kFollowsLaunch
  std::uint32_t name_hash = 0;                   // the hash of the door name, with kHoldsLaunch
  float call_number = 0;                         // with kHoldsCallNumber, and
  NumberFault number_fault = NumberFault::None;  // what is wrong with it
  // With kFollowsLaunch, when the launch is the line before in the block: the
  // minutes from its start to this return line.
  bool minutes_known = false;
  float minutes = 0;
};

// The door name of a launch line, as `door` and `at` cut it.
std::string_view LaunchedName(std::string_view line, const LineFacts& f);

// The start time of a launch line.
std::string_view LaunchStart(std::string_view line, const LineFacts& f);

// The return time a return line gives, or `start` when it gives none.
std::string_view ReturnTime(std::string_view line, const LineFacts& f, std::string_view start);

// The hash under which door names are remembered.
inline std::uint32_t NameHash(std::string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

// The marks of `line`, but for kFollowsLaunch.
std::uint8_t MarksOf(std::string_view line);

// The facts of `line` that its `marks` call for.
LineFacts FactsOf(std::string_view line, std::uint8_t marks);

// The marks and facts of every line of a block. The first line is given
// kFollowsLaunch, as the block before may end with a launch.
struct BlockMarks {
  std::vector<std::uint8_t> marks;  // one per line
  std::vector<std::uint32_t> fact;  // per line: its index in `facts`, when it has any
  std::vector<LineFacts> facts;
};

// Marks the lines of `b`; only lines holding a marker are looked at.
void MarkLines(const TextBlock& b, BlockMarks& m);

}  // namespace quillmar
