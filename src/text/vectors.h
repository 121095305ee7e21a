#pragma once

#include <cstddef>
#include <cstdint>

#include "native_vectors.h"
#include "text/simd.h"

// The vector passes (line ends, NUL bytes, marker candidates) are each
// written once, as a struct with member templates `Of<V>` (the mask of one
// vector, for WordBits) and `Run<V>`, over a vector type V that holds
// V::kSize bytes and has:
//   V::Load(p)             the kSize bytes at p, at any alignment;
//   Eq(v, c)               a V::Mask of the bytes of v equal to c;
//   m & n, m | n           and AndNot(m, n) (m and not n) on masks;
//   Bits(m)                one bit per byte of a mask, lowest for the first;
//   V::Count(x)            the bits set in a 64-bit word.
// A byte's neighbour is a load one byte on: the texts are padded for it.
// native_vectors.h, which the build takes from native/<architecture>, gives
// the types, ProcessorRuns(w), and RunVectorPass<Pass>(w, args...), which
// runs Pass::Run<V>(args...) with the vectors of width w, compiled for the
// instruction set they need.

namespace quillmar {

// The bits that Test::Of<V>(q) gives for each vector q of the 64 bytes at
// `p`, in one word, cut to the first `n` bytes (all when n >= 64).
template <class V, class Test>
[[gnu::always_inline]] inline std::uint64_t WordBits(const char* p, size_t n) {
  std::uint64_t bits = 0;
  for (size_t k = 0; k < 64; k += V::kSize) bits |= Bits(Test::template Of<V>(p + k)) << k;
  return n >= 64 ? bits : bits & ((std::uint64_t{1} << n) - 1);
}

}  // namespace quillmar
