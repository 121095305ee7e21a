#include "log/probes.h"

#include <algorithm>
#include <utility>

#include "log/forms.h"
#include "text/lines.h"
#include "text/vectors.h"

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

// For each 64-byte word, the places where a probe matches. Each probe is a
// template argument, so its offsets and bytes are constants of the code.
struct CandidatePass {
  // Where a marker may begin in the vector `v` at `q`: the probe's first
  // byte, and its last byte where it should stand, and for a run another
  // byte before it.
  template <class V, Probe P>
  [[gnu::always_inline]] static typename V::Mask At(const char* q, const V& v) {
    typename V::Mask m =
        Eq(P.at == 0 ? v : V::Load(q + P.at), P.first) & Eq(V::Load(q + P.reach), P.last);
    if constexpr (P.run) m = AndNot(m, Eq(V::Load(q - 1), P.first));
    return m;
  }

  template <class V, size_t... I>
  [[gnu::always_inline]] static typename V::Mask AnyAt(const char* q, std::index_sequence<I...>) {
    const V v = V::Load(q);
    return (At<V, kProbe[I]>(q, v) | ...);
  }

  template <class V>
  [[gnu::always_inline]] static typename V::Mask Of(const char* q) {
    return AnyAt<V>(q, std::make_index_sequence<kProbes>{});
  }

  template <class V>
  [[gnu::always_inline]] static void Run(const char* text, size_t first, size_t last,
                                         std::uint64_t* out) {
    for (size_t w = first; w < last; ++w) out[w] = WordBits<V, CandidatePass>(text + 64 * w, 64);
  }
};

}  // namespace

void FindCandidates(const char* text, size_t first, size_t last, std::uint64_t* out,
                    VectorWidth width) {
  RunVectorPass<CandidatePass>(width, text, first, last, out);
}

}  // namespace quillmar
