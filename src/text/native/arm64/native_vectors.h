#pragma once

// The vectors of ARM64: NEON, which every such processor has.

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "text/simd.h"
#include "text/word_vector.h"

namespace quillmar {

struct NeonVector {
  static constexpr size_t kSize = 16;
  struct Mask {
    uint8x16_t m;
    friend Mask operator&(Mask a, Mask b) { return {vandq_u8(a.m, b.m)}; }
    friend Mask operator|(Mask a, Mask b) { return {vorrq_u8(a.m, b.m)}; }
    friend Mask AndNot(Mask a, Mask b) { return {vbicq_u8(a.m, b.m)}; }
    // NEON has no movemask: each byte keeps its own bit of a byte, and three
    // pairwise additions sum them into the low sixteen bits.
    friend std::uint64_t Bits(Mask a) {
      const uint8x16_t weight = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
      uint8x16_t t = vandq_u8(a.m, weight);
      t = vpaddq_u8(t, t);
      t = vpaddq_u8(t, t);
      t = vpaddq_u8(t, t);
      return vgetq_lane_u16(vreinterpretq_u16_u8(t), 0);
    }
  };
  uint8x16_t v;
  static NeonVector Load(const char* p) {
    return {vld1q_u8(reinterpret_cast<const std::uint8_t*>(p))};
  }
  friend Mask Eq(NeonVector a, char c) {
    return {vceqq_u8(a.v, vdupq_n_u8(static_cast<std::uint8_t>(c)))};
  }
  static unsigned Count(std::uint64_t x) { return CountBits(x); }
};

// Whether this processor runs the vectors of width `w` (HasVectors).
inline bool ProcessorRuns(VectorWidth w) { return w == VectorWidth::k8 || w == VectorWidth::k16; }

// Runs Pass::Run<V>(args...) with the vectors of width `w`, which the
// processor must have.
template <class Pass, class... Args>
auto RunVectorPass(VectorWidth w, Args... args) {
  if (w == VectorWidth::k16) return Pass::template Run<NeonVector>(args...);
  return Pass::template Run<WordVector>(args...);
}

}  // namespace quillmar
