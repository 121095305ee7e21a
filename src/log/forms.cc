#include "log/forms.h"

#include "text/cut.h"
#include "text/number.h"
#include "text/search.h"
#include "text/simd.h"

namespace quillmar {
namespace {

// Whether `text` is one to nine digits and nothing else.
bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string FaultText(Fault f) {
  switch (f) {
    case Fault::kNone:
      break;
    case Fault::kLogonAtStart:
      return "the logon line begins with \"logged on\"";
    case Fault::kNoDot:
      return "no \".\" after the call number";
    case Fault::kDotBefore:
      return "the first \".\" stands before the call number";
    case Fault::kTooLarge:
      return "the call number is too large";
    case Fault::kNoAt:
      return "no \" at \" after the door name";
    case Fault::kAtBefore:
      return "the first \" at \" stands before the door name";
  }
  return {};
}

LogonCut CutLogon(std::string_view line, size_t logged_on, size_t local) {
  LogonCut cut;
  const long long p = static_cast<long long>(logged_on);
  // A console logon is skipped before anything is cut.
  cut.local = local != 0;
  // The caller is characters 1 to p - 2: "logged on" at 1 leaves a length
  // of -1.
  if (p == 1) {
    cut.fault = Fault::kLogonAtStart;
    return cut;
  }
  cut.caller_size = static_cast<std::uint32_t>(p - 2);
  // The date follows "logged on at ".
  cut.call_date = Mid(line, p + static_cast<long long>(TextOf(Marker::kLoggedOn).size() + 4), 8);
  return cut;
}

namespace {

// The position of the first `part` in a line whose first marker begins at
// `at` and holds `part` `offset` characters in: the marker's, unless one
// begins before it.
long long FirstAtOrBefore(std::string_view line, size_t at, const Needle& part, size_t offset) {
  const auto mine = static_cast<long long>(at) + static_cast<long long>(offset);
  // A line that begins with its marker holds nothing but the marker there.
  if (at == 1) return mine;
  const long long before =
      InstrLine(Left(line, mine + static_cast<long long>(part.text.size()) - 2), part);
  return before != 0 ? before : mine;
}

// The parts found in the markers stand first where FirstAtOrBefore takes them.
constexpr bool FirstIn(Marker m, std::string_view part, size_t offset) {
  return TextOf(m).find(part) == offset;
}
static_assert(FirstIn(Marker::kCallNumber, "Number", 5));
static_assert(FirstIn(Marker::kLaunch, "door:", 9));

}  // namespace

NumberCut CutCallNumber(std::string_view line, size_t call_number) {
  NumberCut cut;
  static const Needle kNumber("Number"), kDot(".");
  const long long n = FirstAtOrBefore(line, call_number, kNumber, 5);
  const long long dot = InstrLine(line, kDot);
  double value = 0;
  if (dot == 0) {
    cut.fault = Fault::kNoDot;
  } else if (dot < n + 7) {
    cut.fault = Fault::kDotBefore;
  } else if (const std::string_view text = Mid(line, n + 7, dot - n - 7); AllDigits(text)) {
    // Digits alone, as boards write the number, read as the whole number
    // they show.
    std::uint32_t whole = 0;
    for (const char d : text) whole = whole * 10 + static_cast<std::uint32_t>(d - '0');
    cut.number = static_cast<float>(static_cast<double>(whole));
  } else if (!ReadNumber(text, value) || !FitsSingle(value)) {
    cut.fault = Fault::kTooLarge;
  } else {
    cut.number = static_cast<float>(value);
  }
  return cut;
}

LaunchCut CutLaunch(std::string_view line, size_t launch) {
  LaunchCut cut;
  const long long e = static_cast<long long>(launch);
  static const Needle kDoor("door:"), kAt(" at ");
  const long long d = FirstAtOrBefore(line, launch, kDoor, 9);
  // No " at " overlaps the marker: the first lies before it or after it.
  long long a = e > 1 ? InstrLine(Left(line, e - 1), kAt) : 0;
  if (a == 0) {
    const auto size = static_cast<long long>(TextOf(Marker::kLaunch).size());
    const long long after = InstrLine(Mid(line, e + size), kAt);
    if (after != 0) a = after + e + size - 1;
  }
  if (a == 0) {
    cut.fault = Fault::kNoAt;
  } else if (a - d - 6 < 0) {
    cut.fault = Fault::kAtBefore;
  } else {
    // Mid(line, d + 6, a - d - 6): the name lies within the line.
    cut.name_at = static_cast<std::uint32_t>(d + 5);
    cut.name_size = static_cast<std::uint32_t>(a - d - 6);
    cut.start = Mid(line, a + 4, 5);
  }
  return cut;
}

}  // namespace quillmar
