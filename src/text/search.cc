#include "text/search.h"

#include <algorithm>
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
    for (unsigned bits = Bits(m); bits != 0; bits &= bits - 1) {
      const size_t j = Lowest(bits);
      if (MatchAt(p, size, i + j, needles)) return i + j;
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

namespace {

// InstrEach for K needles, unrolled; the common line holds no candidate at
// all and costs a few vector operations per sixteen bytes.
template <int K>
void InstrEachOf(std::string_view line, const Needles& needles, long long at[3]) {
  const size_t n = line.size();
  const char* p = line.data();
  Bytes first[K], last[K];
  size_t final_start[K];
  int open = 0;  // needles that may still occur, as bits
  for (int k = 0; k < K; ++k) {
    const std::string_view pat = needles.n[k];
    at[k] = 0;
    final_start[k] = 0;
    if (n == 0 || pat.size() > n) continue;
    if (pat.empty()) {
      at[k] = 1;
      continue;
    }
    first[k] = Bytes{} + static_cast<unsigned char>(pat.front());
    last[k] = Bytes{} + static_cast<unsigned char>(pat.back());
    final_start[k] = n - pat.size();
    open |= 1 << k;
  }
  for (size_t i = 0; open != 0 && i < n; i += kWidth) {
    const Bytes v = Load(p + i);
    unsigned cand[K];
    unsigned any = 0;
    for (int k = 0; k < K; ++k) {
      cand[k] = 0;
      if (!(open & (1 << k))) continue;
      if (i > final_start[k]) {
        open &= ~(1 << k);
        continue;
      }
      cand[k] = Bits((v == first[k]) & (Load(p + i + needles.n[k].size() - 1) == last[k]));
      any |= cand[k];
    }
    if (any == 0) continue;
    for (int k = 0; k < K; ++k) {
      const std::string_view pat = needles.n[k];
      for (unsigned bits = cand[k]; bits != 0; bits &= bits - 1) {
        const size_t j = Lowest(bits);
        if (i + j > final_start[k]) break;
        if (SameBytes(p + i + j + 1, pat.data() + 1, pat.size() - 1)) {
          at[k] = static_cast<long long>(i + j) + 1;
          open &= ~(1 << k);
          break;
        }
      }
    }
  }
}

}  // namespace

void InstrEach(std::string_view line, const Needles& needles, long long at[3]) {
  switch (needles.count) {
    case 1:
      return InstrEachOf<1>(line, needles, at);
    case 2:
      return InstrEachOf<2>(line, needles, at);
    default:
      return InstrEachOf<3>(line, needles, at);
  }
}

long long InstrLine(std::string_view line, std::string_view pattern) {
  long long at[3];
  InstrEach(line, Needles{{pattern, {}, {}}, 1}, at);
  return at[0];
}

size_t AfterLastLineEnd(const char* p, size_t size) {
  for (size_t i = size; i > 0; --i)
    if (p[i - 1] == '\r' || p[i - 1] == '\n') return i;
  return 0;
}

}  // namespace quillmar
