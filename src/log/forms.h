#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/short_text.h"

namespace quillmar {

// The forms of log line the scan reacts to. Each is known by a marker it
// holds anywhere; the forms the scan takes pieces from have a cut here, which
// also gives the verdict on whether the line can be cut. Adding a form is a
// row of kMarkerText and, when the scan takes a piece of it, a cut.

enum class Marker : std::uint8_t {
  kCallHeader,  // opens a call
  kCallEnd,     // ends the skip of a call that does not count
  kCallerEnd,   // ends the skip of an excluded caller's call
  kReturned,    // ends the skip of an excluded door
  kLoggedOn,    // the logon line: caller, call date, console logon
  kCallNumber,  // the call number
  kLaunch,      // a door launch: door name and start time
};

constexpr std::string_view kMarkerText[] = {
    "*************",   // 13 asterisks
    "************",    // 12
    "********",        // 8
    "Returned",        //
    "logged on",       //
    "Call Number",     //
    "Executed door:",  //
};
constexpr size_t kMarkers = std::size(kMarkerText);

// Which markers a line holds, one bit each.
using Marks = std::uint8_t;
static_assert(kMarkers <= 8 * sizeof(Marks));

constexpr Marks MarkOf(Marker m) { return static_cast<Marks>(1u << static_cast<unsigned>(m)); }
constexpr std::string_view TextOf(Marker m) { return kMarkerText[static_cast<size_t>(m)]; }

// Markers are compared sixteen bytes at a time, and hold no line end.
constexpr size_t kMarkerWidth = 16;
constexpr bool MarkersFit() {
  for (std::string_view t : kMarkerText) {
    if (t.empty() || t.size() > kMarkerWidth) return false;
    for (char c : t)
      if (c == '\r' || c == '\n' || c == '\0' || c == '\x1a') return false;
  }
  return true;
}
static_assert(MarkersFit());

// What the candidate search tests for a marker: its first byte, and its last
// byte `reach` bytes on; for a marker made of one byte repeated (`run`), that
// the byte before is another, so that a long run of asterisks is one
// candidate, not one per asterisk.
struct Probe {
  char first, last;
  std::uint8_t reach;
  bool run;
};

constexpr bool OneByteRepeated(std::string_view t) {
  for (char c : t)
    if (c != t.front()) return false;
  return true;
}

// A marker that a shorter one begins needs no probe: wherever it starts,
// the shorter one starts too.
constexpr bool BegunByAnother(size_t m) {
  for (size_t k = 0; k < kMarkers; ++k)
    if (kMarkerText[k].size() < kMarkerText[m].size() &&
        kMarkerText[m].substr(0, kMarkerText[k].size()) == kMarkerText[k])
      return true;
  return false;
}
constexpr size_t CountProbes() {
  size_t n = 0;
  for (size_t m = 0; m < kMarkers; ++m) n += BegunByAnother(m) ? 0 : 1;
  return n;
}
constexpr size_t kProbes = CountProbes();
constexpr std::array<Probe, kProbes> MakeProbes() {
  std::array<Probe, kProbes> p{};
  size_t n = 0;
  for (size_t m = 0; m < kMarkers; ++m)
    if (!BegunByAnother(m))
      p[n++] = {kMarkerText[m].front(), kMarkerText[m].back(),
                static_cast<std::uint8_t>(kMarkerText[m].size() - 1),
                OneByteRepeated(kMarkerText[m])};
  return p;
}
constexpr std::array<Probe, kProbes> kProbe = MakeProbes();

// The markers whose first byte is `c`.
Marks MarkersBegunBy(char c);

// The markers that begin at `p` in a line, which a line end or zero bytes
// follow, and kMarkerWidth readable bytes.
Marks MarkersAt(const char* p);

// Why a line cannot be cut.
enum class Fault : std::uint8_t {
  kNone,
  kLogonAtStart,  // a logon line that begins with "logged on"
  kNoDot,         // a call number line without "."
  kDotBefore,     // its first "." before the number
  kTooLarge,      // a call number beyond single precision
  kNoAt,          // a launch line without " at "
  kAtBefore,      // its first " at " before the door name
};

// The failure's reason for `f`.
std::string FaultText(Fault f);

// The cuts below take lines followed by at least 64 readable bytes, as the
// lines of a text block are; positions count from 1.

// A logon line, whose first "logged on" is at `logged_on`: " 0 baud" makes
// it a console logon; the caller is the text before it less one character,
// the call date the 8 characters 13 on.
struct LogonCut {
  Fault fault = Fault::kNone;
  bool local = false;
  std::uint32_t caller_size = 0;  // the caller is the line's first caller_size bytes
  ShortText call_date;
};
LogonCut CutLogon(std::string_view line, size_t logged_on);

// A call number line, whose first "Call Number" is at `call_number`: the
// number between one character after the first "Number" and the first ".".
struct NumberCut {
  Fault fault = Fault::kNone;
  float number = 0;
};
NumberCut CutCallNumber(std::string_view line, size_t call_number);

// A launch line, whose first "Executed door:" is at `launch`: the door name
// between one character after the first "door:" and the first " at ", the
// start time the 5 characters after that.
struct LaunchCut {
  Fault fault = Fault::kNone;
  std::uint32_t name_at = 0;  // offset of the door name in the line
  std::uint32_t name_size = 0;
  ShortText start;
};
LaunchCut CutLaunch(std::string_view line, size_t launch);

// The line after a launch line: the return time, the 5 characters one after
// "door at", when it holds "door at".
struct ReturnCut {
  bool found = false;
  ShortText ret;
};
ReturnCut CutReturn(std::string_view line);

}  // namespace quillmar
