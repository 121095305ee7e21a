// The line-end pass in the wider vectors of x86-64 processors, chosen at
// run time (FindLineEnds); the same rule as the sixteen-byte pass.
#include "text/lines_wide.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace quillmar {

// Each round fills one word of `ends` from two 32-byte halves. The loads can run 64 bytes past
// `n`, so the padding after the text must be readable.
__attribute__((target("avx2,popcnt"))) size_t FindLineEnds32(const char* p, size_t n,
                                                             std::uint64_t* ends) {
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  size_t count = 0;
  for (size_t at = 0; at < n; at += 64) {
    std::uint64_t bits = 0;
    for (size_t k = 0; k < 64; k += 32) {
      const char* q = p + at + k;
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      // The same bytes one further on, so a CR is tested against its successor even across halves
      // and rounds. A CR that ends the text meets a zero byte of the padding and counts as a line
      // end.
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
      const __m256i m = _mm256_or_si256(
          _mm256_cmpeq_epi8(v, lf),
          _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(v, cr)));
      // Without the cast to 32 bits, a match in byte 31 would sign-extend into the upper half.
      bits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(m))} << k;
    }
    // With n = 70 the second round keeps bits 0 to 5. A full round skips this, as a shift by 64 is
    // undefined.
    if (n - at < 64) bits &= (std::uint64_t{1} << (n - at)) - 1;
    ends[at / 64] = bits;
    count += static_cast<size_t>(__builtin_popcountll(bits));
  }
  return count;
}

__attribute__((target("avx512bw,popcnt"))) size_t FindLineEnds64(const char* p, size_t n,
                                                                 std::uint64_t* ends) {
  const __m512i lf = _mm512_set1_epi8('\n'), cr = _mm512_set1_epi8('\r');
  size_t count = 0;
  for (size_t at = 0; at < n; at += 64) {
    const __m512i v = _mm512_loadu_si512(p + at);
    const __m512i next = _mm512_loadu_si512(p + at + 1);
    // The compares yield 64-bit masks directly, so there are no halves to join.
    std::uint64_t bits = _mm512_cmpeq_epi8_mask(v, lf) |
                         (_mm512_cmpeq_epi8_mask(v, cr) & ~_mm512_cmpeq_epi8_mask(next, lf));
    if (n - at < 64) bits &= (std::uint64_t{1} << (n - at)) - 1;
    ends[at / 64] = bits;
    count += static_cast<size_t>(__builtin_popcountll(bits));
  }
  return count;
}

}  // namespace quillmar

#endif
