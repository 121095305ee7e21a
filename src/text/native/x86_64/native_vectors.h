#pragma once

// The vectors of x86-64: SSE2, which every such processor has, and AVX2 and
// AVX-512BW, chosen at run time where the processor has them. The wider
// types' functions carry their instruction set as a target attribute, so
// one build runs on every x86-64; a pass reaches them only through
// RunVectorPass, whose entry for a width is compiled for that set and takes
// the pass inlined into it.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "text/simd.h"
#include "text/word_vector.h"

namespace quillmar {

struct Sse2Vector {
  static constexpr size_t kSize = 16;
  struct Mask {
    __m128i m;
    friend Mask operator&(Mask a, Mask b) { return {_mm_and_si128(a.m, b.m)}; }
    friend Mask operator|(Mask a, Mask b) { return {_mm_or_si128(a.m, b.m)}; }
    friend Mask AndNot(Mask a, Mask b) { return {_mm_andnot_si128(b.m, a.m)}; }
    friend std::uint64_t Bits(Mask a) { return static_cast<unsigned>(_mm_movemask_epi8(a.m)); }
  };
  __m128i v;
  static Sse2Vector Load(const char* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  friend Mask Eq(Sse2Vector a, char c) { return {_mm_cmpeq_epi8(a.v, _mm_set1_epi8(c))}; }
  // Baseline x86-64 has no popcnt instruction.
  static unsigned Count(std::uint64_t x) { return CountBits(x); }
};

struct Avx2Vector {
  static constexpr size_t kSize = 32;
  struct Mask {
    __m256i m;
    __attribute__((target("avx2"))) friend Mask operator&(Mask a, Mask b) {
      return {_mm256_and_si256(a.m, b.m)};
    }
    __attribute__((target("avx2"))) friend Mask operator|(Mask a, Mask b) {
      return {_mm256_or_si256(a.m, b.m)};
    }
    __attribute__((target("avx2"))) friend Mask AndNot(Mask a, Mask b) {
      return {_mm256_andnot_si256(b.m, a.m)};
    }
    __attribute__((target("avx2"))) friend std::uint64_t Bits(Mask a) {
      return static_cast<std::uint32_t>(_mm256_movemask_epi8(a.m));
    }
  };
  __m256i v;
  __attribute__((target("avx2"))) static Avx2Vector Load(const char* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
  }
  __attribute__((target("avx2"))) friend Mask Eq(Avx2Vector a, char c) {
    return {_mm256_cmpeq_epi8(a.v, _mm256_set1_epi8(c))};
  }
  __attribute__((target("popcnt"))) static unsigned Count(std::uint64_t x) {
    return static_cast<unsigned>(__builtin_popcountll(x));
  }
};

// A comparison gives a mask register, one bit per byte, at once.
struct Avx512Vector {
  static constexpr size_t kSize = 64;
  struct Mask {
    std::uint64_t m;
    friend Mask operator&(Mask a, Mask b) { return {a.m & b.m}; }
    friend Mask operator|(Mask a, Mask b) { return {a.m | b.m}; }
    friend Mask AndNot(Mask a, Mask b) { return {a.m & ~b.m}; }
    friend std::uint64_t Bits(Mask a) { return a.m; }
  };
  __m512i v;
  __attribute__((target("avx512bw"))) static Avx512Vector Load(const char* p) {
    return {_mm512_loadu_si512(p)};
  }
  __attribute__((target("avx512bw"))) friend Mask Eq(Avx512Vector a, char c) {
    return {_mm512_cmpeq_epi8_mask(a.v, _mm512_set1_epi8(c))};
  }
  __attribute__((target("popcnt"))) static unsigned Count(std::uint64_t x) {
    return static_cast<unsigned>(__builtin_popcountll(x));
  }
};

// Whether this processor runs the vectors of width `w` (HasVectors).
inline bool ProcessorRuns(VectorWidth w) {
  if (w == VectorWidth::k64) return __builtin_cpu_supports("avx512bw");
  if (w == VectorWidth::k32) return __builtin_cpu_supports("avx2");
  return true;
}

// The entries of the wider widths: Pass::Run is inlined into them, so the
// whole pass is compiled for the instruction set.
template <class Pass, class... Args>
__attribute__((target("avx512bw,popcnt"))) auto RunAvx512(Args... args) {
  return Pass::template Run<Avx512Vector>(args...);
}
template <class Pass, class... Args>
__attribute__((target("avx2,popcnt"))) auto RunAvx2(Args... args) {
  return Pass::template Run<Avx2Vector>(args...);
}

// Runs Pass::Run<V>(args...) with the vectors of width `w`, which the
// processor must have.
template <class Pass, class... Args>
auto RunVectorPass(VectorWidth w, Args... args) {
  switch (w) {
    case VectorWidth::k64:
      return RunAvx512<Pass>(args...);
    case VectorWidth::k32:
      return RunAvx2<Pass>(args...);
    case VectorWidth::k16:
      return Pass::template Run<Sse2Vector>(args...);
    case VectorWidth::k8:
      break;
  }
  return Pass::template Run<WordVector>(args...);
}

}  // namespace quillmar
