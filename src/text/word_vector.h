#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/simd.h"

namespace quillmar {

// Eight bytes in a 64-bit word, compared with whole-word arithmetic: the
// vectors of a processor that has no others, and on every host the plain
// reference the native widths are tested against. Little endian, as every
// host we build for.
struct WordVector {
  static constexpr size_t kSize = 8;
  static constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;

  // The top bit of each byte that matched.
  struct Mask {
    std::uint64_t m;
    friend Mask operator&(Mask a, Mask b) { return {a.m & b.m}; }
    friend Mask operator|(Mask a, Mask b) { return {a.m | b.m}; }
    friend Mask AndNot(Mask a, Mask b) { return {a.m & ~b.m}; }
    friend std::uint64_t Bits(Mask a) { return GatherTopBits(a.m); }
  };

  std::uint64_t v;

  static WordVector Load(const char* p) {
    WordVector w;
    std::memcpy(&w.v, p, kSize);
    return w;
  }
  // Exact for every byte: no carry crosses from one byte into the next.
  friend Mask Eq(WordVector a, char c) {
    const std::uint64_t x = a.v ^ (0x0101010101010101ULL * static_cast<unsigned char>(c));
    return {~(((x & kLow7) + kLow7) | x | kLow7)};
  }
  static unsigned Count(std::uint64_t x) { return CountBits(x); }
};

}  // namespace quillmar
