#include "text/vectors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillmar {
namespace {

constexpr VectorWidth kWidths[] = {VectorWidth::k8, VectorWidth::k16, VectorWidth::k32,
                                   VectorWidth::k64};

// For the 64 bytes at `p`, with vectors V: the bytes equal to `c`, to `c` or
// `d`, to `c` and not `d` (none where c == d), to both, and how many the
// first has, as the passes combine them.
struct OpsPass {
  template <class V>
  [[gnu::always_inline]] static void Run(const char* p, char c, char d, std::uint64_t* out) {
    for (int i = 0; i < 5; ++i) out[i] = 0;
    for (size_t k = 0; k < 64; k += V::kSize) {
      const V v = V::Load(p + k);
      out[0] |= Bits(Eq(v, c)) << k;
      out[1] |= Bits(Eq(v, c) | Eq(v, d)) << k;
      out[2] |= Bits(AndNot(Eq(v, c), Eq(v, d))) << k;
      out[3] |= Bits(Eq(v, c) & Eq(v, d)) << k;
    }
    out[4] = V::Count(out[0]);
  }
};

TEST(Vectors, EveryWidthComparesEveryByteValue) {
  // Every byte value against every other, at every place of a vector, with
  // neighbours that a carry or a signed comparison would disturb (0x7f,
  // 0x80, 0xff, 0x00 next to the byte looked for).
  std::mt19937 rng(7);
  std::vector<char> buf(256 + 64);
  for (int round = 0; round < 40; ++round) {
    for (char& b : buf) {
      const unsigned pick = rng() % 8;
      b = static_cast<char>(pick < 4 ? "\x00\x7f\x80\xff"[pick] : rng() % 256);
    }
    for (const VectorWidth w : kWidths) {
      if (!HasVectors(w)) continue;
      for (int at = 0; at < 256; at += 7) {
        const char* p = buf.data() + at;
        for (int ci = 0; ci < 256; ++ci) {
          const char c = static_cast<char>(ci), d = p[rng() % 64];
          std::uint64_t want[5] = {}, got[5];
          for (size_t i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (p[i] == c) want[0] |= bit;
            if (p[i] == c || p[i] == d) want[1] |= bit;
            if (p[i] == c && p[i] != d) want[2] |= bit;
            if (p[i] == c && p[i] == d) want[3] |= bit;
          }
          want[4] = static_cast<std::uint64_t>(__builtin_popcountll(want[0]));
          RunVectorPass<OpsPass>(w, p, c, d, got);
          for (int i = 0; i < 5; ++i)
            ASSERT_EQ(got[i], want[i]) << "width " << static_cast<int>(w) << ", result " << i
                                       << ", byte " << ci << ", at " << at;
        }
      }
    }
  }
}

TEST(Vectors, TheWidestVectorsAreRunAndNoneWider) {
  const VectorWidth widest = WidestVectors();
  EXPECT_TRUE(HasVectors(widest));
  EXPECT_TRUE(HasVectors(VectorWidth::k8));
  for (const VectorWidth w : kWidths) {
    if (static_cast<int>(w) > static_cast<int>(widest)) {
      EXPECT_FALSE(HasVectors(w));
    }
  }
}

}  // namespace
}  // namespace quillmar
