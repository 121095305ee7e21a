#include "log/marks.h"

#include <algorithm>

#include "log/name_table.h"
#include "text/simd.h"

namespace quillmar {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The candidate test reads this far past a 64-byte step.
constexpr size_t MostReach() {
  size_t r = 0;
  for (const Probe& p : kProbe) r = std::max<size_t>(r, p.reach);
  return r;
}
static_assert(kTextPadding >= 64 + MostReach() + kWidth, "the candidate test reads past the text");
static_assert(kTextPadding >= 64 + kMarkerWidth, "a marker is compared past the text");

// Where a marker may begin in the sixteen bytes at `q`: a probe's first
// byte, and its last byte where it should stand (and for a run, another byte
// before). Reads a byte before `q`, which kTextFront gives at a text's start.
inline Mask ProbeAt(const char* q, const Bytes& v, const Probe& p) {
  Mask m = Is(v, p.first) & Is(Load(q + p.reach), p.last);
  if (p.run) m &= ~Is(Load(q - 1), p.first);
  return m;
}
inline std::uint64_t CandidatesAt(const char* p) {
  return Bits64(p, 64, [](const char* q) {
    const Bytes v = Load(q);
    Mask m = ProbeAt(q, v, kProbe[0]);
    for (size_t k = 1; k < kProbes; ++k) m |= ProbeAt(q, v, kProbe[k]);
    return Bits(m);
  });
}

// The bits of `word` at `from` (0 to 63) and after.
inline std::uint64_t From(std::uint64_t word, size_t from) {
  return word & (~std::uint64_t{0} << from);
}

// The first set bit of `bits` at or after `from` and before `to`, or kNone.
size_t NextBit(const std::uint64_t* bits, size_t from, size_t to) {
  for (size_t w = from / 64; 64 * w < to; ++w) {
    const std::uint64_t b = w == from / 64 ? From(bits[w], from % 64) : bits[w];
    if (b != 0) {
      const size_t at = 64 * w + static_cast<size_t>(__builtin_ctzll(b));
      return at < to ? at : kNone;
    }
  }
  return kNone;
}

// The set bits of `bits` in [from, to), and the last of them.
size_t BitsBetween(const std::uint64_t* bits, size_t from, size_t to, size_t& last) {
  size_t n = 0;
  for (size_t w = from / 64; 64 * w < to; ++w) {
    std::uint64_t b = w == from / 64 ? From(bits[w], from % 64) : bits[w];
    if (64 * w + 64 > to) b &= (std::uint64_t{1} << (to % 64)) - 1;
    if (b == 0) continue;
    n += static_cast<size_t>(CountBits(b));
    last = 64 * w + 63 - static_cast<size_t>(__builtin_clzll(b));
  }
  return n;
}

// The first candidate at or after `from` and before `to` where a marker
// begins, and its markers; kNone when there is none.
size_t NextMarker(const MarkedLines& m, const char* text, size_t from, size_t to, Marks& marks) {
  for (size_t c = from; (c = NextBit(m.candidates.data(), c, to)) != kNone; ++c) {
    marks = MarkersAt(text + c);
    if (marks != 0) return c;
  }
  return kNone;
}

// Where each marker of a line first begins, from 1.
struct FirstAt {
  size_t at[kMarkers];
  size_t of(Marker m) const { return at[static_cast<size_t>(m)]; }
};

void AddFacts(const Marking& with, size_t s, std::string_view line, Marks marks,
              const FirstAt& first, bool may_return, MarkedLines& m) {
  if (marks & MarkOf(Marker::kLoggedOn)) {
    const LogonCut cut = CutLogon(line, first.of(Marker::kLoggedOn));
    LogonFact& f = m.facts.emplace_back(Form::kLogon, cut.fault).logon;
    f.local = cut.local;
    f.call_date = cut.call_date;
    f.caller_at = static_cast<std::uint32_t>(s);
    f.caller_size = cut.caller_size;
    if (with.users != nullptr && cut.fault == Fault::kNone)
      f.search = SearchCaller(*with.users, line.substr(0, cut.caller_size), *with.callers);
  }
  if (marks & MarkOf(Marker::kCallNumber)) {
    const NumberCut cut = CutCallNumber(line, first.of(Marker::kCallNumber));
    m.facts.emplace_back(Form::kNumber, cut.fault).number.number = cut.number;
  }
  if (marks & MarkOf(Marker::kLaunch)) {
    const LaunchCut cut = CutLaunch(line, first.of(Marker::kLaunch));
    LaunchFact& f = m.facts.emplace_back(Form::kLaunch, cut.fault).launch;
    const std::string_view name = line.substr(cut.name_at, cut.name_size);
    f.name_at = static_cast<std::uint32_t>(s + cut.name_at);
    f.name_size = cut.name_size;
    f.name_hash = NameHash(name);
    f.door = IdOf(*with.doors, name, f.name_hash);
    f.start = cut.start;
  }
  if (may_return) {
    const ReturnCut cut = CutReturn(line);
    ReturnFact& f = m.facts.emplace_back(Form::kReturn).back;
    f.found = cut.found;
    f.ret = cut.ret;
  }
}

}  // namespace

void SizeMarks(MarkedLines& m, size_t chunk) {
  // A marked line holds a marker of at least 8 bytes and its line end; a
  // return line follows a launch line of at least 15 bytes.
  const size_t most = chunk / 9 + chunk / 15 + 2;
  m.lines.reserve(most);
  m.facts.reserve(most);
  m.candidates.assign(chunk / 64 + 2, 0);
}

void MarkLines(const TextBlock& b, const Marking& with, MarkedLines& m) {
  m.lines.clear();
  m.facts.clear();
  if (b.lines == 0) return;
  const char* t = b.text;
  const size_t words = (b.end + 63) / 64;
  if (m.candidates.size() < words + 1) m.candidates.resize(words + 1);
  for (size_t w = b.begin / 64; w < words; ++w) {
    std::uint64_t c = CandidatesAt(t + 64 * w);
    if (w == b.begin / 64) c = From(c, b.begin % 64);
    if (64 * w + 64 > b.end) c &= (std::uint64_t{1} << (b.end % 64)) - 1;
    m.candidates[w] = c;
  }
  m.candidates[words] = 0;

  size_t pos = b.begin;    // where the next line not passed over begins
  std::uint32_t line = 0;  // its index
  bool may_return = true;  // the line before may be a launch line
  while (line < b.lines) {
    size_t s = pos;
    Marks found = 0;
    size_t c = kNone;
    if (!may_return) {
      c = NextMarker(m, t, pos, b.end, found);
      if (c == kNone) break;
      size_t last_end = 0;
      const size_t passed = BitsBetween(b.ends, pos, c, last_end);
      line += static_cast<std::uint32_t>(passed);
      if (passed > 0) s = last_end + 1;
    }
    size_t e = NextBit(b.ends, s, b.end);
    if (e == kNone) e = b.end;  // the open last line
    // Every marker of the line, and where each first begins.
    Marks marks = 0;
    FirstAt first;
    for (size_t k = c == kNone ? s : c; k < e; ++k) {
      k = NextBit(m.candidates.data(), k, e);
      if (k == kNone) break;
      // Inside a run of asterisks every marker that begins there is known.
      const Marks begun = MarkersBegunBy(t[k]);
      if (k != c && (marks & begun) == begun) continue;
      const Marks here = k == c ? found : MarkersAt(t + k);
      for (Marks fresh = here & static_cast<Marks>(~marks); fresh != 0;
           fresh &= static_cast<Marks>(fresh - 1))
        first.at[__builtin_ctz(fresh)] = k - s + 1;
      marks |= here;
    }
    if (marks != 0 || may_return) {
      const bool crlf = e < b.end && t[e] == '\n' && e > s && t[e - 1] == '\r';
      const std::string_view text(t + s, e - s - (crlf ? 1 : 0));
      m.lines.push_back(MarkedLine{line, static_cast<std::uint32_t>(m.facts.size()), marks, 0});
      AddFacts(with, s, text, marks, first, may_return, m);
      m.lines.back().facts = static_cast<std::uint8_t>(m.facts.size() - m.lines.back().fact);
    }
    may_return = (marks & MarkOf(Marker::kLaunch)) != 0;
    pos = e + 1;
    ++line;
  }
}

}  // namespace quillmar
