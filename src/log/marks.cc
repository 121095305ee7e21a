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

LineFacts FactsOf(std::string_view line, std::uint8_t marks, std::string& names) {
  LineFacts f;
  long long at[3];
  const auto position = [](long long x) { return static_cast<std::uint32_t>(x); };
  if (marks & kHoldsLoggedOn) {
    static constexpr Needles kLogon{{" 0 baud", "logged on", {}}, 2};
    InstrEach(line, kLogon, at);
    f.baud = position(at[0]);
    f.logged_on = position(at[1]);
    f.call_date = Mid(line, f.logged_on + 13LL, 8);
    // The date MM/DD/YY rearranged as YY/MM/DD, which sorts by day.
    const std::string_view date = f.call_date;
    char key[8];
    size_t n = 0;
    for (const std::string_view piece : {Mid(date, 7, 2), Mid(date, 6, 1), Left(date, 5)})
      for (const char c : piece) key[n++] = c;
    f.key = std::string_view(key, n);
    f.launch_date = LaunchDate(date);
  }
  if (marks & kHoldsCallNumber) {
    static constexpr Needles kNumber{{"Number", ".", {}}, 2};
    InstrEach(line, kNumber, at);
    f.number = position(at[0]);
    f.dot = position(at[1]);
    double value = 0;
    if (f.dot == 0) {
      f.number_fault = NumberFault::NoDot;
    } else if (f.dot < f.number + 7LL) {
      f.number_fault = NumberFault::DotBefore;
    } else if (!ReadNumber(Mid(line, f.number + 7, f.dot - f.number - 7), value) ||
               !FitsSingle(value)) {
      f.number_fault = NumberFault::TooLarge;
    } else {
      f.call_number = static_cast<float>(value);
    }
  }
  if (marks & kHoldsLaunch) {
    static constexpr Needles kDoor{{"door:", " at ", {}}, 2};
    InstrEach(line, kDoor, at);
    f.door = position(at[0]);
    f.at = position(at[1]);
    if (f.at != 0 && f.at - f.door - 6LL >= 0) {
      const std::string_view name = Mid(line, f.door + 6LL, f.at - f.door - 6LL);
      f.name_at = static_cast<std::uint32_t>(names.size());
      f.name_size = static_cast<std::uint32_t>(name.size());
      f.name_hash = NameHash(name);
      names.append(name);
      f.start = Mid(line, f.at + 4LL, 5);
    }
  }
  if (marks & kFollowsLaunch) {
    f.door_at = position(InstrLine(line, "door at"));
    if (f.door_at != 0) f.ret = Mid(line, f.door_at + 8LL, 5);
  }
  return f;
}

void MarkLines(const TextBlock& b, BlockMarks& m) {
  const size_t n = b.lines.size();
  m.marks.assign(n, 0);
  m.fact.resize(n);
  m.facts.clear();
  m.names.clear();
  // Only lines with a candidate are looked at, each once.
  const char* p = b.bytes.data();
  for (size_t at = 0, i = 0; at < b.size && i < n;) {
    std::uint64_t bits = 0;
    for (size_t k = 0; k < 64; k += kWidth) bits |= std::uint64_t{Candidates(p + at + k)} << k;
    if (b.size - at < 64) bits &= (std::uint64_t{1} << (b.size - at)) - 1;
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
  constexpr std::uint8_t kWithFacts =
      kHoldsLoggedOn | kHoldsCallNumber | kHoldsLaunch | kFollowsLaunch;
  for (size_t i = 0; i < n; ++i) {
    std::uint8_t& marks = m.marks[i];
    if (before & kHoldsLaunch) marks |= kFollowsLaunch;
    before = marks;
    if (marks & kWithFacts) {
      m.fact[i] = static_cast<std::uint32_t>(m.facts.size());
      m.facts.push_back(FactsOf(LineText(b, i), marks, m.names));
      if (i > 0 && (marks & kFollowsLaunch)) {
        const LineFacts& launch = m.facts[m.fact[i - 1]];
        LineFacts& back = m.facts.back();
        back.minutes = LaunchMinutes(launch.start, back.door_at != 0 ? back.ret : launch.start);
        back.minutes_known = true;
      }
    }
  }
}

}  // namespace quillmar
