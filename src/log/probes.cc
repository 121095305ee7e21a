/*
 * Searches text for places where a marker may begin, 64 bytes to a result word. For each probe the
 * text is loaded at two offsets and compared with two bytes of the marker, and the hits of all
 * probes are or-ed together. The bytes between are not looked at, so a set bit is a candidate that
 * MarkersAt must still confirm. FindCandidates picks one of three loops, which differ in vector
 * width and must give the same bits.
 */
#include "log/probes.h"

#include <algorithm>

#include "log/forms.h"
#include "text/lines.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quillmar {
namespace {

// Worked out at compile time, so a probe with a longer reach fails the build below rather than
// reading past the padding.
constexpr size_t MostReach() {
  size_t r = 0;
  for (const Probe& p : kProbe) r = std::max<size_t>(r, p.reach);
  return r;
}
// The last word read begins before the end of the text.
static_assert(kTextPadding >= 64 + MostReach(), "a probe reads past the text");
static_assert(kTextFront >= 1, "a probe for a run reads a byte before");

// Where a marker may begin in the sixteen bytes at `q`: a probe's first
// byte, and its last byte where it should stand, and for a run another byte
// before it.
inline Mask ProbeAt(const char* q, const Bytes& v, const Probe& p) {
  // Both loads are shifted so that a bit stands for the marker's beginning, not for the byte
  // compared: with `at` 3 and `reach` 8, bit 5 tests q[8] and q[13].
  Mask m =
      (p.at == 0 ? Is(v, p.first) : Is(Load(q + p.at), p.first)) & Is(Load(q + p.reach), p.last);
  // Loading from q - 1 lets a run that began in the previous sixteen bytes, or the previous word,
  // be seen as going on.
  if (p.run) m &= ~Is(Load(q - 1), p.first);
  return m;
}

void FindCandidates16(const char* text, size_t first, size_t last, std::uint64_t* out) {
  for (size_t w = first; w < last; ++w)
    out[w] = Bits64(text + 64 * w, 64, [](const char* q) {
      const Bytes v = Load(q);
      // The first probe starts the mask, so the table must have at least one.
      Mask m = ProbeAt(q, v, kProbe[0]);
      for (size_t k = 1; k < kProbes; ++k) m |= ProbeAt(q, v, kProbe[k]);
      return Bits(m);
    });
}

#if defined(__x86_64__) && defined(__GNUC__)

__attribute__((target("avx2"))) void FindCandidates32(const char* text, size_t first, size_t last,
                                                      std::uint64_t* out) {
  for (size_t w = first; w < last; ++w) {
    std::uint64_t bits = 0;
    for (size_t half = 0; half < 64; half += 32) {
      const char* q = text + 64 * w + half;
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      __m256i m = _mm256_setzero_si256();
#pragma GCC unroll 8
      for (size_t k = 0; k < kProbes; ++k) {
        const Probe& p = kProbe[k];
        const __m256i at =
            p.at == 0 ? v : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + p.at));
        __m256i hit = _mm256_and_si256(
            _mm256_cmpeq_epi8(at, _mm256_set1_epi8(p.first)),
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + p.reach)),
                              _mm256_set1_epi8(p.last)));
        // andnot inverts its first operand, so the comparison with the byte before has to come
        // first.
        if (p.run)
          hit = _mm256_andnot_si256(
              _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 1)),
                                _mm256_set1_epi8(p.first)),
              hit);
        m = _mm256_or_si256(m, hit);
      }
      // movemask returns an int, negative when byte 31 matches; widened without the unsigned cast,
      // it would set bits 32 to 63 as well.
      bits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(m))} << half;
    }
    out[w] = bits;
  }
}

__attribute__((target("avx512bw"))) void FindCandidates64(const char* text, size_t first,
                                                          size_t last, std::uint64_t* out) {
  for (size_t w = first; w < last; ++w) {
    const char* q = text + 64 * w;
    const __m512i v = _mm512_loadu_si512(q);
    std::uint64_t m = 0;
#pragma GCC unroll 8
    for (size_t k = 0; k < kProbes; ++k) {
      const Probe& p = kProbe[k];
      const __m512i at = p.at == 0 ? v : _mm512_loadu_si512(q + p.at);
      // Comparisons here yield 64-bit masks directly, one bit per byte, so the word needs no
      // halves.
      std::uint64_t hit =
          _mm512_cmpeq_epi8_mask(at, _mm512_set1_epi8(p.first)) &
          _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q + p.reach), _mm512_set1_epi8(p.last));
      if (p.run)
        hit &= ~_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q - 1), _mm512_set1_epi8(p.first));
      m |= hit;
    }
    out[w] = m;
  }
}

#endif

}  // namespace

// `out` is indexed by the word's number in the text, not from `first`, so it needs room for `last`
// words, and those before `first` stay as they were.
void FindCandidates(const char* text, size_t first, size_t last, std::uint64_t* out,
                    VectorWidth width) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (width == VectorWidth::k64) return FindCandidates64(text, first, last, out);
  if (width == VectorWidth::k32) return FindCandidates32(text, first, last, out);
#endif
  (void)width;
  FindCandidates16(text, first, last, out);
}

}  // namespace quillmar
