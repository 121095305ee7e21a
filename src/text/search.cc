#include "text/search.h"

#include "text/simd.h"

namespace quillmar {
namespace {

inline bool SameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Where `n` (not longer than the text) first begins among the starts
// [from, last] of `p`, sixteen at a time, while the loads stay below
// `readable`; where the search stopped when it found none.
size_t Search(const char* p, size_t from, size_t last, const Needle& n, size_t readable,
              bool& found) {
  const size_t m = n.text.size();
  const size_t one = m > 1 ? 1 : 0;
  size_t i = from;
  // The first, second and last bytes must match; most false starts fail
  // one of them.
  for (; i <= last && i + m - 1 + kWidth <= readable; i += kWidth) {
    unsigned bits = Bits((Load(p + i) == n.first) & (Load(p + i + one) == n.second) &
                         (Load(p + i + m - 1) == n.last));
    if (last - i < kWidth - 1) bits &= (2u << (last - i)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      const size_t at = i + Lowest(bits);
      if (SameBytes(p + at + 1, n.text.data() + 1, m - 1)) {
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
  size_t i = Search(text.data(), 0, last, Needle(pattern), text.size(), found);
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
      last(Splat(pattern, pattern.empty() ? 0 : pattern.size() - 1)) {}

long long InstrLine(std::string_view line, const Needle& needle) {
  if (line.empty() || needle.text.size() > line.size()) return 0;
  if (needle.text.empty()) return 1;
  bool found;
  const size_t at =
      Search(line.data(), 0, line.size() - needle.text.size(), needle, line.size() + 64, found);
  return found ? static_cast<long long>(at) + 1 : 0;
}

}  // namespace quillmar
