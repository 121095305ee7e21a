#include "log/forms.h"

#include "text/cut.h"
#include "text/number.h"
#include "text/search.h"
#include "text/simd.h"

namespace quillmar {
namespace {

// Each marker padded to kMarkerWidth bytes, and a mask of its own bytes.
struct Pattern {
  char bytes[kMarkerWidth];
  unsigned mask;
};

constexpr Pattern PatternOf(std::string_view text) {
  Pattern p{};
  for (size_t i = 0; i < text.size(); ++i) p.bytes[i] = text[i];
  p.mask = (1u << text.size()) - 1;
  return p;
}

constexpr std::array<Pattern, kMarkers> MakePatterns() {
  std::array<Pattern, kMarkers> p{};
  for (size_t m = 0; m < kMarkers; ++m) p[m] = PatternOf(kMarkerText[m]);
  return p;
}
constexpr std::array<Pattern, kMarkers> kPattern = MakePatterns();

// The markers that begin with each byte.
constexpr std::array<Marks, 256> MakeBegunBy() {
  std::array<Marks, 256> b{};
  for (size_t m = 0; m < kMarkers; ++m)
    b[static_cast<unsigned char>(kMarkerText[m].front())] |= static_cast<Marks>(1u << m);
  return b;
}

// Whether `text` is one to nine digits and nothing else.
bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

Marks MarkersBegunBy(char c) {
  static constexpr std::array<Marks, 256> kBegunBy = MakeBegunBy();
  return kBegunBy[static_cast<unsigned char>(c)];
}

Marks MarkersAt(const char* p) {
  Marks marks = 0;
  Marks maybe = MarkersBegunBy(*p);
  if (maybe == 0) return 0;
  const Bytes v = Load(p);
  for (; maybe != 0; maybe &= static_cast<Marks>(maybe - 1)) {
    const Pattern& pat = kPattern[static_cast<size_t>(__builtin_ctz(maybe))];
    if ((Bits(v == Load(pat.bytes)) & pat.mask) == pat.mask)
      marks |= static_cast<Marks>(maybe & -maybe);
  }
  return marks;
}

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

LogonCut CutLogon(std::string_view line, size_t logged_on) {
  LogonCut cut;
  const long long p = static_cast<long long>(logged_on);
  // A console logon is skipped before anything is cut.
  cut.local = InstrLine(line, " 0 baud") != 0;
  // The caller is characters 1 to p - 2: "logged on" at 1 leaves a length
  // of -1.
  if (p == 1) {
    cut.fault = Fault::kLogonAtStart;
    return cut;
  }
  cut.caller_size = static_cast<std::uint32_t>(p - 2);
  cut.call_date = Mid(line, p + 13, 8);
  return cut;
}

namespace {

// The position of the first `part` in a line whose first marker begins at
// `at` and holds `part` `offset` characters in: the marker's, unless one
// begins before it.
long long FirstAtOrBefore(std::string_view line, size_t at, std::string_view part, size_t offset) {
  const auto mine = static_cast<long long>(at + offset);
  const long long before =
      InstrLine(Left(line, mine + static_cast<long long>(part.size()) - 2), part);
  return before != 0 ? before : mine;
}

}  // namespace

NumberCut CutCallNumber(std::string_view line, size_t call_number) {
  NumberCut cut;
  const long long n = FirstAtOrBefore(line, call_number, "Number", 5);
  const long long dot = InstrLine(line, ".");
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
  const long long d = FirstAtOrBefore(line, launch, "door:", 9);
  // No " at " overlaps the marker: the first lies before it or after it.
  long long a = InstrLine(Left(line, e - 1), " at ");
  if (a == 0) {
    const long long after = InstrLine(Mid(line, e + 14), " at ");
    if (after != 0) a = after + e + 13;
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

ReturnCut CutReturn(std::string_view line) {
  ReturnCut cut;
  const long long r = InstrLine(line, "door at");
  if (r != 0) {
    cut.found = true;
    cut.ret = Mid(line, r + 8, 5);
  }
  return cut;
}

}  // namespace quillmar
