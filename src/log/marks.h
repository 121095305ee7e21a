#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/name_table.h"
#include "log/security.h"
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
// reads them in order here instead of in the line. A line has one entry per
// such mark, in the order of the marks' bits.

// With kHoldsLoggedOn: " 0 baud", "logged on", the call date after it and,
// with a user file, the caller before it (in BlockMarks::names) and its
// search in the user file.
struct LogonFacts {
  std::uint32_t baud, logged_on;
  ShortText call_date;
  std::uint32_t caller_at, caller_size;
  CallerSearch caller;
};

// With kHoldsCallNumber: "Number", ".", and the number between them.
struct NumberFacts {
  std::uint32_t number, dot;
  NumberFault fault;
  float call_number;
};

// With kHoldsLaunch: "door:", " at ", the door name between them (in
// BlockMarks::names) and its hash, and the start time.
struct LaunchFacts {
  std::uint32_t door, at;
  std::uint32_t name_at, name_size, name_hash;
  ShortText start;
};

// With kFollowsLaunch: "door at" and the return time after it; when the
// launch is the line before in the block, the minutes from its start.
struct ReturnFacts {
  std::uint32_t door_at;
  ShortText ret;
  bool minutes_known;
  float minutes;
};

union Fact {
  LogonFacts logon;
  NumberFacts number;
  LaunchFacts launch;
  ReturnFacts back;
  explicit Fact(const LogonFacts& f) : logon(f) {}
  explicit Fact(const NumberFacts& f) : number(f) {}
  explicit Fact(const LaunchFacts& f) : launch(f) {}
  explicit Fact(const ReturnFacts& f) : back(f) {}
};

// The marks that bring an entry.
constexpr std::uint8_t kWithFacts =
    kHoldsLoggedOn | kHoldsCallNumber | kHoldsLaunch | kFollowsLaunch;

// The marks of `line`, but for kFollowsLaunch.
std::uint8_t MarksOf(std::string_view line);

// The marks and facts of every line of a block. The first line is given
// kFollowsLaunch, as the block before may end with a launch.
struct BlockMarks {
  std::vector<std::uint8_t> marks;  // one per line
  std::vector<std::uint32_t> fact;  // per line with facts: where its entries start in `facts`
  std::vector<Fact> facts;
  std::string names;  // the door and caller names of the entries
};

// The entry of line `i` for the mark `kind`, which the line has: after one
// entry for each mark of kWithFacts (the four highest bits) below `kind`.
inline const Fact& FactOf(const BlockMarks& m, size_t i, std::uint8_t kind) {
  static constexpr std::uint8_t kCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  const unsigned before = static_cast<unsigned>(m.marks[i] & kWithFacts & (kind - 1)) >> 4;
  return m.facts[m.fact[i] + kCount[before]];
}

// A name of an entry.
inline std::string_view NameIn(const BlockMarks& m, std::uint32_t at, std::uint32_t size) {
  return std::string_view(m.names).substr(at, size);
}

// The user file the callers of logon lines are searched for in, if any, and
// the memo of one thread's searches.
struct CallerLookup {
  const UserFile* users = nullptr;
  CallerMemo* memo = nullptr;
};

// Marks the lines of `b`; only lines holding a marker are looked at.
void MarkLines(const TextBlock& b, BlockMarks& m, const CallerLookup& callers);

}  // namespace quillmar
