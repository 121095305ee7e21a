#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillmar {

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

// The top bit of each byte of `x`, gathered into its low eight bits, the
// first byte's lowest (little endian, as every host we build for).
inline unsigned GatherTopBits(std::uint64_t x) {
  return static_cast<unsigned>(((x & 0x8080808080808080ULL) * 0x0002040810204081ULL) >> 56);
}

// One bit per byte of `m`, lowest bit for the first byte.
inline unsigned Bits(Mask m) {
#if defined(__SSE2__)
  typedef char Chars __attribute__((vector_size(16)));
  Chars c;
  std::memcpy(&c, &m, kWidth);
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(c));
#else
  std::uint64_t half[2];
  std::memcpy(half, &m, kWidth);
  return GatherTopBits(half[0]) | (GatherTopBits(half[1]) << 8);
#endif
}

inline size_t Lowest(unsigned bits) { return static_cast<size_t>(__builtin_ctz(bits)); }

// The vector widths the program has passes for: eight bytes in a word
// everywhere, sixteen where the processor has vectors (SSE2, NEON), and on
// x86-64 thirty-two (AVX2) and sixty-four (AVX-512BW) where it has them.
enum class VectorWidth { k8 = 8, k16 = 16, k32 = 32, k64 = 64 };

// Whether this processor runs the passes of width `w`.
bool HasVectors(VectorWidth w);

// The widest vectors this processor runs.
VectorWidth WidestVectors();

// The number of bits set in `x`, without the library call that baseline
// x86-64 makes of a popcount.
inline unsigned CountBits(std::uint64_t x) {
#if !defined(__x86_64__) || defined(__POPCNT__)
  return static_cast<unsigned>(__builtin_popcountll(x));
#else
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
#endif
}

}  // namespace quillmar
