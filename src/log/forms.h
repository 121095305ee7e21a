#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/cut.h"
#include "text/short_text.h"
#include "text/simd.h"

namespace quillmar {

// The forms of log line the scan reacts to. Each is known by a marker it
// holds anywhere; the forms the scan takes pieces from have a cut here, which
// also gives the verdict on whether the line can be cut. The table also
// holds texts that a cut looks for in the whole line, so that the candidate
// search finds them too.
//
// A new form touches: here, a Marker and its row of kMarkerText (the vector
// search follows the table) and, when the scan takes a piece of it, its cut
// (forms.cc); marks.h and marks.cc, its Form and the fact the marking keeps;
// span_scan.cc, the state that acts on it; testing/plain_rules.h, the rule
// written plainly, which forms_test.cc and the scan tests check it against.

enum class Marker : std::uint8_t {
  kCallHeader,  // opens a call
  kCallEnd,     // ends the skip of a call that does not count
  kCallerEnd,   // ends the skip of an excluded caller's call
  kReturned,    // ends the skip of an excluded door
  kLoggedOn,    // the logon line: caller, call date, console logon
  kCallNumber,  // the call number
  kLaunch,      // a door launch: door name and start time
  kLocal,       // on a logon line: a console logon
  kDoorAt,      // on a return line: the return time follows
};

constexpr std::string_view kMarkerText[] = {
    "*************",   // 13 asterisks
    "************",    // 12
    "********",        // 8
    "Returned",        //
    "logged on",       //
    "Call Number",     //
    "Executed door:",  //
    " 0 baud",         //
    "door at",         //
};
constexpr size_t kMarkers = std::size(kMarkerText);
static_assert(static_cast<size_t>(Marker::kDoorAt) + 1 == kMarkers,
              "each marker has one text, in the order of the enum");

// Which markers a line holds, one bit each.
using Marks = std::uint16_t;
static_assert(kMarkers <= 8 * sizeof(Marks));

constexpr Marks MarkOf(Marker m) { return static_cast<Marks>(1u << static_cast<unsigned>(m)); }
constexpr std::string_view TextOf(Marker m) { return kMarkerText[static_cast<size_t>(m)]; }

// The bytes of the shortest marker: a marked line holds at least as many
// and its line end.
constexpr size_t ShortestMarker() {
  size_t n = kMarkerText[0].size();
  for (std::string_view t : kMarkerText) n = t.size() < n ? t.size() : n;
  return n;
}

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

// What the candidate search tests for a marker that begins at a place: its
// byte `at` bytes on (the first, or the second when the first is a blank,
// which most lines have many of), and its last byte `reach` bytes on; for a
// marker made of one byte repeated (`run`), that the byte before is another,
// so that a long run of asterisks is one candidate, not one per asterisk.
struct Probe {
  std::uint8_t at;
  char first;
  std::uint8_t reach;
  char last;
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
    if (!BegunByAnother(m)) {
      const std::string_view t = kMarkerText[m];
      const std::uint8_t at = t.front() == ' ' && t.size() > 2 ? 1 : 0;
      p[n++] = {at, t[at], static_cast<std::uint8_t>(t.size() - 1), t.back(), OneByteRepeated(t)};
    }
  return p;
}
constexpr std::array<Probe, kProbes> kProbe = MakeProbes();

// Each marker as two words of eight bytes that a comparison takes from the
// line: its first eight bytes (fewer, with a mask), and for a longer marker
// its last eight.
struct Pattern {
  char head[8], head_mask[8], tail[8];
  std::uint8_t tail_at;  // 0 when the head holds it all
};
constexpr std::array<Pattern, kMarkers> MakePatterns() {
  std::array<Pattern, kMarkers> p{};
  for (size_t m = 0; m < kMarkers; ++m) {
    const std::string_view t = kMarkerText[m];
    for (size_t i = 0; i < 8 && i < t.size(); ++i) {
      p[m].head[i] = t[i];
      p[m].head_mask[i] = '\xff';
    }
    if (t.size() > 8) {
      p[m].tail_at = static_cast<std::uint8_t>(t.size() - 8);
      for (size_t i = 0; i < 8; ++i) p[m].tail[i] = t[t.size() - 8 + i];
    }
  }
  return p;
}
constexpr std::array<Pattern, kMarkers> kPattern = MakePatterns();

inline std::uint64_t Word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

constexpr std::array<Marks, 256> MakeBegunBy() {
  std::array<Marks, 256> b{};
  for (size_t m = 0; m < kMarkers; ++m)
    b[static_cast<unsigned char>(kMarkerText[m].front())] |= static_cast<Marks>(1u << m);
  return b;
}
constexpr std::array<Marks, 256> kBegunBy = MakeBegunBy();

// The markers whose first byte is `c`.
inline Marks MarkersBegunBy(char c) { return kBegunBy[static_cast<unsigned char>(c)]; }

// The markers that begin at `p` in a line, which a line end or zero bytes
// follow, and kMarkerWidth readable bytes.
static_assert(kMarkerWidth >= 16, "a marker's last eight bytes are read");
inline Marks MarkersAt(const char* p) {
  Marks maybe = MarkersBegunBy(*p);
  if (maybe == 0) return 0;
  const std::uint64_t head = Word(p);
  Marks marks = 0;
  for (; maybe != 0; maybe &= static_cast<Marks>(maybe - 1)) {
    const Pattern& pat = kPattern[static_cast<size_t>(__builtin_ctz(maybe))];
    // Both words compared without a branch: whether a candidate is a marker
    // follows the text, which no predictor learns. A marker held by its head
    // alone compares its head again.
    const auto head_same = static_cast<unsigned>((head & Word(pat.head_mask)) == Word(pat.head));
    const auto tail_same =
        static_cast<unsigned>(Word(p + pat.tail_at) == (pat.tail_at == 0 ? head : Word(pat.tail)));
    marks |= static_cast<Marks>(maybe & -maybe & -static_cast<int>(head_same & tail_same));
  }
  return marks;
}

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

// A logon line, whose first "logged on" is at `logged_on` and first
// " 0 baud" (which makes it a console logon) at `local` (0 for none): the
// caller is the text before "logged on" less one character, the call date the
// 8 characters 13 on.
struct LogonCut {
  Fault fault = Fault::kNone;
  bool local = false;
  std::uint32_t caller_size = 0;  // the caller is the line's first caller_size bytes
  ShortText call_date;
};
LogonCut CutLogon(std::string_view line, size_t logged_on, size_t local);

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

// The line after a launch line, whose first "door at" is at `door_at` (0 for
// none): the return time, the 5 characters one after it.
struct ReturnCut {
  bool found = false;
  ShortText ret;
};
// Inline: every return line is cut, and a call would build the result on
// the stack in parts and read it back whole, which stalls the processor.
inline ReturnCut CutReturn(std::string_view line, size_t door_at) {
  ReturnCut cut;
  if (door_at != 0) {
    cut.found = true;
    cut.ret = Mid(line, static_cast<long long>(door_at + TextOf(Marker::kDoorAt).size()) + 1, 5);
  }
  return cut;
}

}  // namespace quillmar
