#include "log/marks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "log/name_table.h"
#include "log/probes.h"
#include "text/simd.h"

namespace quillmar {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The bits of `word` at `from` (0 to 63) and after, and before `to`.
inline std::uint64_t From(std::uint64_t word, size_t from) {
  return word & (~std::uint64_t{0} << from);
}
inline std::uint64_t Below(std::uint64_t word, size_t to) {
  return to >= 64 ? word : word & ((std::uint64_t{1} << to) - 1);
}

// A walk over the set bits of a bit string, in order.
struct BitWalk {
  const std::uint64_t* bits;
  size_t words;            // of `bits`
  size_t w = 0;            // the word of `word`
  std::uint64_t word = 0;  // the bits of word w not yet passed

  BitWalk(const std::uint64_t* b, size_t n, size_t from)
      : bits(b), words(n), w(from / 64), word(w < n ? From(b[w], from % 64) : 0) {}

  // The next set bit before `limit`, passed, or kNone; bits at or after
  // `limit` are not passed.
  size_t NextBefore(size_t limit) {
    while (word == 0) {
      if (w + 1 >= words || 64 * (w + 1) >= limit) return kNone;
      word = bits[++w];
    }
    const size_t at = 64 * w + static_cast<size_t>(__builtin_ctzll(word));
    if (at >= limit) return kNone;
    word &= word - 1;
    return at;
  }

  // Goes on from `to`; no bit at or after it has been passed.
  void SkipTo(size_t to) {
    w = to / 64;
    word = w < words ? From(bits[w], to % 64) : 0;
  }
};

// The first line end at or after `from` in `b`, or b.end for an open last
// line; `from` lies in the block.
size_t NextEnd(const TextBlock& b, size_t from) {
  size_t w = from / 64;
  std::uint64_t e = From(b.ends[w], from % 64);
  while (e == 0) {
    if (64 * ++w >= b.end) return b.end;
    e = b.ends[w];
  }
  return std::min(b.end, 64 * w + static_cast<size_t>(std::countr_zero(e)));
}

// The line ends in [from, to), which lie in one block: how many, and where
// the line after the last begins (`from` when there are none).
struct Passed {
  size_t ends, next;
};
inline Passed EndsBetween(const TextBlock& b, size_t from, size_t to) {
  Passed p{0, from};
  size_t w = from / 64;
  const size_t last = to / 64;
  for (std::uint64_t e = From(b.ends[w], from % 64);; e = b.ends[++w]) {
    if (w == last) e = Below(e, to % 64);
    if (e != 0) {
      p.next = 64 * w + 64 - static_cast<size_t>(std::countl_zero(e));
      p.ends += CountBits(e);  // a loop over the ends would go wrong on how many
    }
    if (w == last) return p;
  }
}

// Where each marker of a line first begins, from 1; 0 for none.
struct FirstAt {
  std::uint32_t at[kMarkers] = {};
  size_t of(Marker m) const { return at[static_cast<size_t>(m)]; }
};

// The forms AddFacts gives a line facts of.
inline std::uint8_t FormsOf(Marks marks, bool may_return) {
  std::uint8_t forms = may_return ? FormBit(Form::kReturn) : 0;
  if (marks & MarkOf(Marker::kLoggedOn)) forms |= FormBit(Form::kLogon);
  if (marks & MarkOf(Marker::kCallNumber)) forms |= FormBit(Form::kNumber);
  if (marks & MarkOf(Marker::kLaunch)) forms |= FormBit(Form::kLaunch);
  return forms;
}

void AddFacts(const Marking& with, size_t s, std::string_view line, Marks marks,
              const FirstAt& first, bool may_return, MarkedLines& m) {
  if (marks & MarkOf(Marker::kLoggedOn)) {
    const LogonCut cut = CutLogon(line, first.of(Marker::kLoggedOn), first.of(Marker::kLocal));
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
    f.name_hash = NameHashOf<true>(name);  // a line of a block: bytes follow
    f.door = IdOf(*with.doors, name, f.name_hash);
    f.start = cut.start;
  }
  if (may_return) {
    const ReturnCut cut = CutReturn(line, first.of(Marker::kDoorAt));
    ReturnFact& f = m.facts.emplace_back(Form::kReturn).back;
    f.found = cut.found;
    f.ret = cut.ret;
  }
}

}  // namespace

void SizeMarks(MarkedLines& m, size_t chunk) {
  // A marked line holds a marker and its line end; a return line follows a
  // launch line, which holds the launch marker and its line end.
  const size_t most =
      chunk / (ShortestMarker() + 1) + chunk / (TextOf(Marker::kLaunch).size() + 1) + 2;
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
  std::uint64_t* found_at = m.candidates.data();
  FindCandidates(t, b.begin / 64, words, found_at, WidestVectors());
  found_at[b.begin / 64] = From(found_at[b.begin / 64], b.begin % 64);
  found_at[words - 1] = Below(found_at[words - 1], b.end - 64 * (words - 1));
  BitWalk cands(m.candidates.data(), words, b.begin);
  size_t pos = b.begin;    // where the next line not passed over begins
  std::uint32_t line = 0;  // its index
  bool may_return = true;  // the line before may be a launch line
  while (line < b.lines) {
    size_t s = pos;
    size_t c = kNone;
    Marks marks = 0;
    FirstAt first;
    if (!may_return) {
      // Lines pass unread up to the next place where a marker begins.
      do {
        c = cands.NextBefore(kNone);
        if (c == kNone) return;
        marks = MarkersAt(t + c);
      } while (marks == 0);
      const Passed passed = EndsBetween(b, pos, c);
      line += static_cast<std::uint32_t>(passed.ends);
      s = passed.next;
      for (Marks fresh = marks; fresh != 0; fresh &= static_cast<Marks>(fresh - 1))
        first.at[std::countr_zero(fresh)] = static_cast<std::uint32_t>(c - s + 1);
    }
    // A marker holds no line end: the line's end lies after its first.
    const size_t e = NextEnd(b, c != kNone ? c : s);
    // Every other marker of the line, and where each first begins.
    for (size_t k; (k = cands.NextBefore(e)) != kNone;) {
      // Inside a run of asterisks every marker that begins there is known.
      const Marks begun = MarkersBegunBy(t[k]);
      if ((marks & begun) == begun) continue;
      const Marks here = MarkersAt(t + k);
      for (Marks fresh = here & static_cast<Marks>(~marks); fresh != 0;
           fresh &= static_cast<Marks>(fresh - 1))
        first.at[std::countr_zero(fresh)] = static_cast<std::uint32_t>(k - s + 1);
      marks |= here;
    }
    cands.SkipTo(e + 1);
    if (marks != 0 || may_return) {
      const bool crlf = e < b.end && t[e] == '\n' && e > s && t[e - 1] == '\r';
      const std::string_view text(t + s, e - s - (crlf ? 1 : 0));
      const size_t fact = m.facts.size();
      AddFacts(with, s, text, marks, first, may_return, m);
      m.lines.push_back(
          MarkedLine{line, static_cast<std::uint32_t>(fact), marks, FormsOf(marks, may_return)});
    }
    may_return = (marks & MarkOf(Marker::kLaunch)) != 0;
    pos = e + 1;
    ++line;
  }
}

}  // namespace quillmar
