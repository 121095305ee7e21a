#include "text/search.h"

#include <cstdint>
#include <cstring>

#include "text/simd.h"

namespace quillmar {
namespace {

inline bool SameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Whether the bytes of `n` begin at `p`: all sixteen at once when `padded`
// (sixteen bytes are readable there) and the needle holds at most sixteen.
template <bool padded>
inline bool NeedleAt(const char* p, const Needle& n) {
  if (padded && n.text.size() <= kWidth)
    return (Bits(Load(p) == n.whole) & n.whole_bits) == n.whole_bits;
  return SameBytes(p + 1, n.text.data() + 1, n.text.size() - 1);
}

// The bits of the starts among the `kWidth` at `p` where the first, second
// and last bytes of `n` stand.
inline std::uint64_t Starts(const char* p, const Needle& n, size_t one, size_t m) {
  return Bits((Load(p) == n.first) & (Load(p + one) == n.second) & (Load(p + m - 1) == n.last));
}

// Where `n` (not longer than the text) first begins among the starts
// [from, last] of `p`, sixteen at a time, while the loads stay below
// `readable`; where the search stopped when it found none. `padded`: sixteen
// bytes are readable from every start, and the starts are taken 32 at a time,
// which holds most names in one step.
template <bool padded>
inline size_t Search(const char* p, size_t from, size_t last, const Needle& n, size_t readable,
                     bool& found) {
  constexpr size_t kStep = padded ? 2 * kWidth : kWidth;
  const size_t m = n.text.size();
  const size_t one = m > 1 ? 1 : 0;
  size_t i = from;
  // The first, second and last bytes must match; most false starts fail
  // one of them.
  for (; i <= last && i + m - 1 + kStep <= readable; i += kStep) {
    std::uint64_t bits = Starts(p + i, n, one, m);
    if (padded) bits |= Starts(p + i + kWidth, n, one, m) << kWidth;
    if (last - i < kStep - 1) bits &= (std::uint64_t{2} << (last - i)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctzll(bits));
      if (NeedleAt<padded>(p + at, n)) {
        found = true;
        return at;
      }
    }
  }
  found = false;
  return i;
}

}  // namespace

long long Instr(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  if (pattern.size() > text.size()) return 0;
  const size_t last = text.size() - pattern.size();
  bool found;
  size_t i = Search<false>(text.data(), 0, last, Needle(pattern), text.size(), found);
  if (found) return static_cast<long long>(i) + 1;
  // The rest, too near the end to load sixteen bytes, byte by byte.
  for (; i <= last; ++i)
    if (SameBytes(text.data() + i, pattern.data(), pattern.size()))
      return static_cast<long long>(i) + 1;
  return 0;
}

bool Contains(std::string_view text, std::string_view pattern) { return Instr(text, pattern) != 0; }

namespace {

Bytes Splat(std::string_view pattern, size_t i) {
  const char c = i < pattern.size() ? pattern[i] : '\0';
  return Bytes{} + static_cast<unsigned char>(c);
}

}  // namespace

Needle::Needle(std::string_view pattern)
    : text(pattern),
      first(Splat(pattern, 0)),
      second(Splat(pattern, pattern.size() > 1 ? 1 : 0)),
      last(Splat(pattern, pattern.empty() ? 0 : pattern.size() - 1)) {
  unsigned char bytes[kWidth] = {};
  const size_t n = pattern.size() < kWidth ? pattern.size() : kWidth;
  std::memcpy(bytes, pattern.data(), n);
  std::memcpy(&whole, bytes, kWidth);
  whole_bits = n == kWidth ? 0xffffu : (1u << n) - 1;
}

long long InstrLine(std::string_view line, const Needle& needle) {
  if (line.empty() || needle.text.size() > line.size()) return 0;
  if (needle.text.empty()) return 1;
  bool found;
  // The 64 readable bytes after the line hold every load: a match is
  // checked sixteen bytes from a start within the line.
  const size_t at = Search<true>(line.data(), 0, line.size() - needle.text.size(), needle,
                                 line.size() + 64, found);
  return found ? static_cast<long long>(at) + 1 : 0;
}

}  // namespace quillmar
