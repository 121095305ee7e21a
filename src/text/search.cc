#include "text/search.h"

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

size_t FindAny(const char* p, size_t size, const Needles& needles) {
  if (needles.count == 0) return size;
  // A position is a candidate when the first and the last byte of a needle
  // stand where they should; only candidates are compared in full.
  size_t reach = 0;
  for (int k = 0; k < needles.count; ++k)
    if (needles.n[k].empty())
      return 0;
    else if (needles.n[k].size() - 1 > reach)
      reach = needles.n[k].size() - 1;
  size_t i = 0;
  for (; i + kWidth + reach <= size; i += kWidth) {
    const Bytes start = Load(p + i);
    Mask m = {};
    for (int k = 0; k < needles.count; ++k) {
      const std::string_view n = needles.n[k];
      m |= Is(start, n.front()) & Is(Load(p + i + n.size() - 1), n.back());
    }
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
