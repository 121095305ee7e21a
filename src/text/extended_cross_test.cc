// Cases where a wider kind than the 64 bits, such as ARM64's quad, would
// round the wrong way: the exact result lies a hair off a midpoint of the
// 64-bit grid that the wider kind lands on, and only the sign of what it
// drops tells which way the 64 bits go. The helpers keep that sign; these
// rows check that they do.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testing/u128.h"
#include "text/extended.h"

namespace quillmar {
namespace {

// A / B for whole A, B below 2^53 with A 2^64 = M B - 1: the quotient lies
// 1/(B 2^64) below m = M / 2^64, which is a midpoint of the 64-bit grid
// lying 2^-64 below a midpoint of the narrower kind. So the 64-bit rounding
// goes down, away from that midpoint, and the result is the narrower kind's
// value below it: `expected`. A quad holds the quotient rounded onto m
// itself, so only the sign of the remainder tells the way; taking the tie
// to the even 64-bit neighbour (up) would land on the narrower midpoint and
// give the value above.
struct NearMidpoint {
  std::uint64_t a;
  std::uint64_t b;
  U128 m;
  double expected;
};

void CheckConstruction(const NearMidpoint& c) {
  ASSERT_LT(c.a, std::uint64_t{1} << 53);
  ASSERT_LT(c.b, std::uint64_t{1} << 53);
  // B above 2^49 puts the quotient within half a quad place of m.
  ASSERT_GT(c.b, std::uint64_t{1} << 49);
  ASSERT_TRUE((static_cast<U128>(c.a) << 64) == c.m * c.b - 1);
}

std::string Row(const NearMidpoint& c) { return std::to_string(c.a) + " / " + std::to_string(c.b); }

TEST(ExtendedCross, QuotientToDoubleNearAQuadMidpoint) {
  // m = D + 2^-53 - 2^-64 with D odd in units of 2^-52: M = D 2^64 + 2^11 - 1.
  const NearMidpoint cases[] = {
      {1610937743291951, 934462234601471, (U128{0x1b952cb2a60335} << 12) + 0x7ff,
       0x1.b952cb2a60335p+0},
      {4386988796201119, 3339280327968767, (U128{0x150521a1225fef} << 12) + 0x7ff,
       0x1.50521a1225fefp+0},
      {7316693564157744, 4121878663694335, (U128{0x1c66c1b5f2e317} << 12) + 0x7ff,
       0x1.c66c1b5f2e317p+0},
  };
  for (const NearMidpoint& c : cases) {
    SCOPED_TRACE(Row(c));
    CheckConstruction(c);
    const double a = static_cast<double>(c.a), b = static_cast<double>(c.b);
    EXPECT_EQ(QuotientToDouble(a, b), c.expected);
    // The same below zero, with either operand negative.
    EXPECT_EQ(QuotientToDouble(-a, b), -c.expected);
    EXPECT_EQ(QuotientToDouble(a, -b), -c.expected);
    EXPECT_EQ(QuotientToDouble(-a, -b), c.expected);
    // Scaling by powers of two moves nothing.
    EXPECT_EQ(QuotientToDouble(a * 0x1p-40, b * 0x1p30), c.expected * 0x1p-70);
  }
}

TEST(ExtendedCross, QuotientToSingleNearAQuadMidpoint) {
  // m = S + 2^-24 - 2^-64 with S odd in units of 2^-23: M = S 2^64 + 2^40 - 1.
  const NearMidpoint cases[] = {
      {4109745536827390, 2054987232313343, (U128{0xfffc59} << 41) + 0xffffffffff, 0x1.fff8b2p+0},
      {7258261646934014, 3629487883288575, (U128{0xfff98d} << 41) + 0xffffffffff, 0x1.fff31ap+0},
      {7935421330685950, 3968137464643583, (U128{0xfff8f3} << 41) + 0xffffffffff, 0x1.fff1e6p+0},
  };
  for (const NearMidpoint& c : cases) {
    SCOPED_TRACE(Row(c));
    CheckConstruction(c);
    const double a = static_cast<double>(c.a), b = static_cast<double>(c.b);
    const float expected = static_cast<float>(c.expected);
    ASSERT_EQ(static_cast<double>(expected), c.expected);
    EXPECT_EQ(QuotientToSingle(a, b), expected);
    EXPECT_EQ(QuotientToSingle(-a, b), -expected);
    EXPECT_EQ(QuotientToSingle(a, -b), -expected);
    EXPECT_EQ(QuotientToSingle(a * 0x1p20, b * 0x1p-20), expected * 0x1p40f);
  }
}

struct SumCase {
  double a;
  double b;
  double expected;
};

TEST(ExtendedCross, AddToDouble) {
  const SumCase cases[] = {
      // An exact tie on the 64-bit grid: (1 + 2^-51) - (2^-53 + 2^-64) is
      // 1 + 2^-52 + 2^-53 - 2^-64, midway between 1 + 2^-52 + 2^-53 - 2^-63
      // and 1 + 2^-52 + 2^-53; the even one is the second, itself midway
      // between 1 + 2^-52 and 1 + 2^-51, which goes to the even 1 + 2^-51.
      // Rounded once the sum, below that midpoint, gives 1 + 2^-52.
      {0x1.0000000000002p+0, -0x1.002p-53, 0x1.0000000000002p+0},
      {-0x1.0000000000002p+0, 0x1.002p-53, -0x1.0000000000002p+0},
      {-0x1.002p-53, 0x1.0000000000002p+0, 0x1.0000000000002p+0},
      // Operands too far apart for a quad to hold their sum: only the sign of
      // what it drops remains, and 64 bits round it away.
      {1.0, 0x1p-200, 1.0},
      {1.0, -0x1p-200, 1.0},
      {0x1.0000000000001p+0, -0x1p-200, 0x1.0000000000001p+0},
      {-0x1p-200, 0x1.fffffffffffffp+0, 0x1.fffffffffffffp+0},
      // 1 + (2^-64 + 2^-116): a quad rounds it onto the 64-bit midpoint
      // 1 + 2^-64; what it drops says the sum lies above, so the 64 bits give
      // 1 + 2^-63, which double precision rounds to 1.
      {0x1.0000000000001p-64, 1.0, 1.0},
  };
  for (const SumCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
    EXPECT_EQ(AddToDouble(c.a, c.b), c.expected);
  }
}

}  // namespace
}  // namespace quillmar
