#include "text/search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quillmar {
namespace {

// Sixteen bytes at a time through the compiler's portable vector types, which
// become SSE2 on x86-64 and NEON on ARM64. A comparison gives 0 or -1 per byte.
typedef unsigned char Bytes __attribute__((vector_size(16)));
typedef signed char Mask __attribute__((vector_size(16)));
constexpr size_t kWidth = 16;

inline Bytes Load(const char* p) {
  Bytes v;
  std::memcpy(&v, p, kWidth);
  return v;
}

inline Mask Is(Bytes v, char c) { return v == static_cast<unsigned char>(c); }

inline bool Any(Mask m) {
  std::uint64_t half[2];
  std::memcpy(half, &m, kWidth);
  return (half[0] | half[1]) != 0;
}

// The index of the first byte of `m` that is set, which must exist.
inline size_t First(Mask m) {
  std::uint64_t half[2];
  std::memcpy(half, &m, kWidth);
  // Byte order is little endian on every host we build for.
  return half[0] != 0 ? static_cast<size_t>(__builtin_ctzll(half[0]) / 8)
                      : 8 + static_cast<size_t>(__builtin_ctzll(half[1]) / 8);
}

inline bool SameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool MatchAt(const char* p, size_t size, size_t at, const Needles& needles) {
  for (int k = 0; k < needles.count; ++k) {
    const std::string_view n = needles.n[k];
    if (at + n.size() <= size && p[at] == n[0] && SameBytes(p + at + 1, n.data() + 1, n.size() - 1))
      return true;
  }
  return false;
}

}  // namespace

long long Instr(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  if (pattern.size() > text.size()) return 0;
  // Lines are short: a plain loop beats a library call per test.
  if (text.size() < 64) {
    const char first = pattern[0];
    const size_t last = text.size() - pattern.size();
    for (size_t i = 0; i <= last; ++i)
      if (text[i] == first &&
          SameBytes(text.data() + i + 1, pattern.data() + 1, pattern.size() - 1))
        return static_cast<long long>(i) + 1;
    return 0;
  }
  const size_t at = FindAny(text.data(), text.size(), Needles{{pattern, {}, {}}, 1});
  return at == text.size() ? 0 : static_cast<long long>(at) + 1;
}

bool Contains(std::string_view text, std::string_view pattern) { return Instr(text, pattern) != 0; }

namespace {

// The candidate test of K needles, unrolled: a position is a candidate when
// the first and the last byte of a needle stand where they should.
template <int K>
size_t FindCandidates(const char* p, size_t size, const Needles& needles, size_t reach) {
  Bytes first[K], last[K];
  size_t off[K];
  for (int k = 0; k < K; ++k) {
    first[k] = Bytes{} + static_cast<unsigned char>(needles.n[k].front());
    last[k] = Bytes{} + static_cast<unsigned char>(needles.n[k].back());
    off[k] = needles.n[k].size() - 1;
  }
  size_t i = 0;
  for (; i + kWidth + reach <= size; i += kWidth) {
    const Bytes start = Load(p + i);
    Mask m = (start == first[0]) & (Load(p + i + off[0]) == last[0]);
    for (int k = 1; k < K; ++k) m |= (start == first[k]) & (Load(p + i + off[k]) == last[k]);
    while (Any(m)) {
      const size_t j = First(m);
      if (MatchAt(p, size, i + j, needles)) return i + j;
      m[j] = 0;
    }
  }
  for (; i < size; ++i)
    if (MatchAt(p, size, i, needles)) return i;
  return size;
}

}  // namespace

size_t FindAny(const char* p, size_t size, const Needles& needles) {
  size_t reach = 0;
  for (int k = 0; k < needles.count; ++k) {
    if (needles.n[k].empty()) return 0;
    reach = std::max(reach, needles.n[k].size() - 1);
  }
  switch (needles.count) {
    case 1:
      return FindCandidates<1>(p, size, needles, reach);
    case 2:
      return FindCandidates<2>(p, size, needles, reach);
    case 3:
      return FindCandidates<3>(p, size, needles, reach);
    default:
      return size;
  }
}

long long InstrLine(std::string_view line, std::string_view pattern) {
  const size_t n = line.size(), m = pattern.size();
  if (n == 0) return 0;
  if (m == 0) return 1;
  if (m > n) return 0;
  const char* p = line.data();
  const Bytes first = Bytes{} + static_cast<unsigned char>(pattern.front());
  const Bytes last = Bytes{} + static_cast<unsigned char>(pattern.back());
  const size_t final_start = n - m;
  for (size_t i = 0; i <= final_start; i += kWidth) {
    Mask hit = (Load(p + i) == first) & (Load(p + i + m - 1) == last);
    while (Any(hit)) {
      const size_t j = First(hit);
      if (i + j > final_start) return 0;
      if (SameBytes(p + i + j + 1, pattern.data() + 1, m - 1))
        return static_cast<long long>(i + j) + 1;
      hit[j] = 0;
    }
  }
  return 0;
}

bool LineHas(std::string_view line, std::string_view pattern) {
  return InstrLine(line, pattern) != 0;
}

size_t FindLineEnd(const char* p, size_t size) {
  size_t i = 0;
  for (; i + kWidth <= size; i += kWidth) {
    const Bytes v = Load(p + i);
    const Mask m = Is(v, '\r') | Is(v, '\n');
    if (Any(m)) return i + First(m);
  }
  for (; i < size; ++i)
    if (p[i] == '\r' || p[i] == '\n') return i;
  return size;
}

size_t AfterLastLineEnd(const char* p, size_t size) {
  for (size_t i = size; i > 0; --i)
    if (p[i - 1] == '\r' || p[i - 1] == '\n') return i;
  return 0;
}

size_t CountLineEnds(const char* p, size_t size, char next) {
  size_t count = 0;
  size_t i = 0;
  // Each LF, and each CR not followed by LF; per-byte counters are summed
  // before they can wrap.
  while (i + kWidth + 1 <= size) {
    Bytes sums = {};
    for (int round = 0; round < 255 && i + kWidth + 1 <= size; ++round, i += kWidth) {
      const Bytes v = Load(p + i);
      const Mask ends = Is(v, '\n') | (Is(v, '\r') & ~Is(Load(p + i + 1), '\n'));
      sums -= reinterpret_cast<const Bytes&>(ends);
    }
    for (size_t b = 0; b < kWidth; ++b) count += sums[b];
  }
  for (; i < size; ++i) {
    const char after = i + 1 < size ? p[i + 1] : next;
    count += (p[i] == '\n') | ((p[i] == '\r') & (after != '\n'));
  }
  return count;
}

}  // namespace quillmar
