#include "log/marks.h"

#include "doors/doors.h"
#include "text/cut.h"
#include "text/number.h"
#include "text/search.h"
#include "text/simd.h"

namespace quillmar {

namespace {

// Where a marker may start in the sixteen bytes at `p`: each begins with its
// own byte, and its last byte must stand where it should. Reads up to 29
// bytes; blocks and lines are followed by kLinePadding.
inline unsigned Candidates(const char* p) {
  const Bytes v = Load(p);
  const Mask m = (Is(v, '*') & Is(Load(p + 7), '*')) |   // "********"
                 (Is(v, 'R') & Is(Load(p + 7), 'd')) |   // "Returned"
                 (Is(v, 'l') & Is(Load(p + 8), 'n')) |   // "logged on"
                 (Is(v, 'C') & Is(Load(p + 10), 'r')) |  // "Call Number"
                 (Is(v, 'E') & Is(Load(p + 13), ':'));   // "Executed door:"
  return Bits(m);
}

}  // namespace

std::uint8_t MarksOf(std::string_view line) {
  const char* p = line.data();
  const size_t n = line.size();
  std::uint8_t marks = 0;
  size_t stars_end = 0;  // the end of the last run of asterisks measured
  for (size_t i = 0; i < n; i += kWidth) {
    for (unsigned bits = Within(Candidates(p + i), n - i); bits != 0; bits &= bits - 1) {
      const size_t k = i + Lowest(bits);
      const std::string_view rest(p + k, n - k);
      switch (p[k]) {
        case '*':
          if (k >= stars_end && rest.starts_with("********")) {
            size_t run = 8;
            while (run < rest.size() && rest[run] == '*') ++run;
            marks |= kHoldsCallerEnd;
            if (run >= 12) marks |= kHoldsCallEnd;
            if (run >= 13) marks |= kHoldsCallHeader;
            stars_end = k + run;
          }
          break;
        case 'R':
          if (rest.starts_with("Returned")) marks |= kHoldsReturned;
          break;
        case 'l':
          if (rest.starts_with("logged on")) marks |= kHoldsLoggedOn;
          break;
        case 'C':
          if (rest.starts_with("Call Number")) marks |= kHoldsCallNumber;
          break;
        default:
          if (rest.starts_with("Executed door:")) marks |= kHoldsLaunch;
          break;
      }
    }
  }
  return marks;
}

namespace {

// Adds the entries of `line` that its `marks` call for, in the order of
// their bits.
void AddFacts(std::string_view line, std::uint8_t marks, BlockMarks& m,
              const CallerLookup& callers) {
  long long at[3];
  const auto position = [](long long x) { return static_cast<std::uint32_t>(x); };
  const auto name = [&m](std::string_view text, std::uint32_t& where, std::uint32_t& size) {
    where = static_cast<std::uint32_t>(m.names.size());
    size = static_cast<std::uint32_t>(text.size());
    m.names.append(text);
  };
  if (marks & kHoldsLoggedOn) {
    static constexpr Needles kLogon{{" 0 baud", "logged on", {}}, 2};
    InstrEach(line, kLogon, at);
    LogonFacts f{};
    f.baud = position(at[0]);
    f.logged_on = position(at[1]);
    f.call_date = Mid(line, f.logged_on + 13LL, 8);
    if (callers.users != nullptr && f.logged_on > 1) {
      const std::string_view caller = Left(line, f.logged_on - 2LL);
      f.caller = SearchCaller(*callers.users, caller, *callers.memo);
      name(caller, f.caller_at, f.caller_size);
    }
    m.facts.emplace_back(f);
  }
  if (marks & kHoldsCallNumber) {
    static constexpr Needles kNumber{{"Number", ".", {}}, 2};
    InstrEach(line, kNumber, at);
    NumberFacts f{};
    f.number = position(at[0]);
    f.dot = position(at[1]);
    double value = 0;
    if (f.dot == 0) {
      f.fault = NumberFault::NoDot;
    } else if (f.dot < f.number + 7LL) {
      f.fault = NumberFault::DotBefore;
    } else if (!ReadNumber(Mid(line, f.number + 7LL, f.dot - f.number - 7LL), value) ||
               !FitsSingle(value)) {
      f.fault = NumberFault::TooLarge;
    } else {
      f.call_number = static_cast<float>(value);
    }
    m.facts.emplace_back(f);
  }
  if (marks & kHoldsLaunch) {
    static constexpr Needles kDoor{{"door:", " at ", {}}, 2};
    InstrEach(line, kDoor, at);
    LaunchFacts f{};
    f.door = position(at[0]);
    f.at = position(at[1]);
    if (f.at != 0 && f.at - f.door - 6LL >= 0) {
      const std::string_view door = Mid(line, f.door + 6LL, f.at - f.door - 6LL);
      f.name_hash = NameHash(door);
      name(door, f.name_at, f.name_size);
      f.start = Mid(line, f.at + 4LL, 5);
    }
    m.facts.emplace_back(f);
  }
  if (marks & kFollowsLaunch) {
    ReturnFacts f{};
    f.door_at = position(InstrLine(line, "door at"));
    if (f.door_at != 0) f.ret = Mid(line, f.door_at + 8LL, 5);
    m.facts.emplace_back(f);
  }
}

}  // namespace

void MarkLines(const TextBlock& b, BlockMarks& m, const CallerLookup& callers) {
  const size_t n = b.lines.size();
  m.marks.assign(n, 0);
  m.fact.resize(n);
  m.facts.clear();
  m.names.clear();
  // Only lines with a candidate are looked at, each once.
  const char* p = b.bytes.data();
  for (size_t at = 0, i = 0; at < b.size && i < n;) {
    const std::uint64_t bits = Bits64(p + at, b.size - at, Candidates);
    if (bits == 0) {
      at += 64;
      continue;
    }
    // Markers hold no line end, so a candidate lies inside a line.
    const size_t k = at + static_cast<size_t>(__builtin_ctzll(bits));
    while (b.lines[i].start + b.lines[i].size <= k) ++i;
    m.marks[i] = MarksOf(LineText(b, i));
    at = b.lines[i].start + b.lines[i].size;
    ++i;
  }
  std::uint8_t before = kHoldsLaunch;
  for (size_t i = 0; i < n; ++i) {
    std::uint8_t& marks = m.marks[i];
    if (before & kHoldsLaunch) marks |= kFollowsLaunch;
    before = marks;
    if (!(marks & kWithFacts)) continue;
    m.fact[i] = static_cast<std::uint32_t>(m.facts.size());
    AddFacts(LineText(b, i), marks, m, callers);
    if (i > 0 && (marks & kFollowsLaunch)) {
      const ShortText& start = FactOf(m, i - 1, kHoldsLaunch).launch.start;
      ReturnFacts& back = m.facts.back().back;
      back.minutes = LaunchMinutes(start, back.door_at != 0 ? back.ret : start);
      back.minutes_known = true;
    }
  }
}

}  // namespace quillmar
