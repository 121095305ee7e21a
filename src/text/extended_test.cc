#include "text/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "testing/failure_text.h"
#include "testing/u128.h"

namespace quillmar {
namespace {

// Exact binary rounding on integers, independent of any floating-point kind.

// m x 2^e
struct Binary {
  U128 m;
  int e;
};

// num / den x 2^e rounded to `bits` significant bits, to the nearest, ties to
// the even neighbour.
Binary RoundBits(U128 num, U128 den, int e, int bits) {
  const U128 low = U128{1} << (bits - 1);
  while (num / den >= 2 * low) {
    den <<= 1;
    ++e;
  }
  while (num / den < low) {
    num <<= 1;
    --e;
  }
  U128 q = num / den;
  const U128 r = num % den;
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return {q, e};
}

double ToDouble(Binary b) { return std::ldexp(static_cast<double>(b.m), b.e); }

// a / b for whole a, b below 2^53: first to a 64-bit mantissa, then to `bits`.
double TwiceRounded(std::uint64_t a, std::uint64_t b, int bits) {
  const Binary wide = RoundBits(a, b, 0, 64);
  return ToDouble(RoundBits(wide.m, 1, wide.e, bits));
}

// a / b rounded once to `bits`.
double OnceRounded(std::uint64_t a, std::uint64_t b, int bits) {
  return ToDouble(RoundBits(a, b, 0, bits));
}

// The same through a 53-bit step: 64, then 53, then `bits`.
double ThriceRounded(std::uint64_t a, std::uint64_t b, int bits) {
  const Binary wide = RoundBits(a, b, 0, 64);
  const Binary mid = RoundBits(wide.m, 1, wide.e, 53);
  return ToDouble(RoundBits(mid.m, 1, mid.e, bits));
}

TEST(Extended, ExactIntegerRoundingModel) {
  // The model itself, on values worked by hand: 1/3 = 0.010101...b to 2 bits
  // is 0.011b (0.375); 5/8 = 0.101b lies midway between 0.10b and 0.11b and
  // goes to the even 0.10b; 7/8 = 0.111b lies midway between 0.11b and 1.00b
  // and goes to the even 1.00b.
  EXPECT_EQ(OnceRounded(1, 3, 2), 0.375);
  EXPECT_EQ(OnceRounded(5, 8, 2), 0.5);
  EXPECT_EQ(OnceRounded(7, 8, 2), 1.0);
  EXPECT_EQ(OnceRounded(1, 10, 53), 0.1);
}

TEST(Extended, PlainQuotientsAndSums) {
  EXPECT_EQ(QuotientToDouble(1, 4), 0.25);
  EXPECT_EQ(QuotientToDouble(-7, 2), -3.5);
  EXPECT_EQ(QuotientToDouble(0, 5), 0.0);
  EXPECT_EQ(QuotientToDouble(1, 10), 0.1);
  EXPECT_EQ(QuotientToDouble(2, 3), OnceRounded(2, 3, 53));
  EXPECT_EQ(QuotientToSingle(1, 4), 0.25f);
  EXPECT_EQ(QuotientToSingle(-10, 4), -2.5f);
  EXPECT_EQ(QuotientToSingle(1, 10), 0.1f);
  EXPECT_EQ(QuotientToSingle(2, 3), static_cast<float>(OnceRounded(2, 3, 24)));
  EXPECT_EQ(AddToDouble(1.5, 2.25), 3.75);
  EXPECT_EQ(AddToDouble(0.1, -0.1), 0.0);
  EXPECT_EQ(AddToDouble(1e16, 1), 1e16);
}

struct QuotientCase {
  std::uint64_t a;
  std::uint64_t b;
};

TEST(Extended, QuotientToDoubleRoundsTwice) {
  // Each quotient rounded to 64 bits lands exactly on a midpoint between two
  // doubles, which then goes to the even one; rounded once it would go the
  // other way. Found by a search over 24-bit operands.
  const QuotientCase cases[] = {
      {876605, 4029543},
      {4946695, 14293417},
      {14422223, 15615197},
  };
  for (const QuotientCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
    const double expected = TwiceRounded(c.a, c.b, 53);
    ASSERT_NE(expected, OnceRounded(c.a, c.b, 53));
    const double a = static_cast<double>(c.a), b = static_cast<double>(c.b);
    EXPECT_EQ(QuotientToDouble(a, b), expected);
    EXPECT_EQ(QuotientToDouble(-a, b), -expected);
    EXPECT_EQ(QuotientToDouble(a, -b), -expected);
  }
}

TEST(Extended, QuotientToSingleRoundsFromSixtyFourBits) {
  // Rounded to 64 bits these land exactly on a midpoint between two singles,
  // which goes to the even one; rounded once they would go the other way.
  const QuotientCase on_midpoint[] = {
      {4881049508045355, 2737387845584933},
      {6487550606687766, 3640516027718247},
      {4828097387241871, 4200051235958117},
  };
  for (const QuotientCase& c : on_midpoint) {
    SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
    const double expected = TwiceRounded(c.a, c.b, 24);
    ASSERT_NE(expected, OnceRounded(c.a, c.b, 24));
    const double a = static_cast<double>(c.a), b = static_cast<double>(c.b);
    EXPECT_EQ(QuotientToSingle(a, b), static_cast<float>(expected));
    EXPECT_EQ(QuotientToSingle(-a, b), static_cast<float>(-expected));
  }
  // Rounded to 64 bits these lie just off a midpoint between two singles, but
  // a further step through double would land on it: the single must be taken
  // from the 64 bits directly.
  const QuotientCase near_midpoint[] = {
      {5288726349954860, 4041735014092045},
      {8936071603846039, 4482260792216473},
      {2528280480258052, 2446450907963635},
  };
  for (const QuotientCase& c : near_midpoint) {
    SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
    const double expected = TwiceRounded(c.a, c.b, 24);
    ASSERT_NE(expected, ThriceRounded(c.a, c.b, 24));
    const double a = static_cast<double>(c.a), b = static_cast<double>(c.b);
    EXPECT_EQ(QuotientToSingle(a, b), static_cast<float>(expected));
  }
}

TEST(Extended, QuotientsAmongTheSubnormals) {
  // Below the smallest normal number a result keeps fewer bits, and a tie
  // still goes to the even neighbour: 2^-1075 lies midway between 0 and the
  // smallest subnormal double, 3 x 2^-1075 between it and the next one.
  struct Row {
    double a;
    double b;
    double expected;
  };
  const Row doubles[] = {
      {0x1p-1074, 2, 0.0},
      {-0x1p-1074, 2, -0.0},
      {0x1p-1074, -2, -0.0},
      {0x1p-1074, 0x1.fffffffffffffp0, 0x1p-1074},  // just above the midpoint
      {0x1p-1074 * 3, 2, 0x1p-1073},
      {0x1p-1074 * 5, 2, 0x1p-1073},
      {0x1p-1074 * 5, 4, 0x1p-1074},
      {0x1p-1074 * 7, 4, 0x1p-1073},
      // 2^-1022 / 3 keeps 51 bits: 2^52 / 3 units of 2^-1074, rounded.
      {0x1p-1022, 3, 1501199875790165 * 0x1p-1074},
      {0x1p-1000, 0x1p100, 0.0},
  };
  for (const Row& r : doubles) {
    SCOPED_TRACE(std::to_string(r.a) + " / " + std::to_string(r.b));
    const double got = QuotientToDouble(r.a, r.b);
    EXPECT_EQ(got, r.expected);
    EXPECT_EQ(std::signbit(got), std::signbit(r.expected));
  }
  // The same among the subnormal singles, 2^-149 apart.
  const Row singles[] = {
      {0x1p-149, 2, 0.0},
      {0x1p-149 * 3, 2, 0x1p-148},
      {0x1p-149 * 5, 2, 0x1p-148},
      {-0x1p-149 * 7, 4, -0x1p-148},
      {0x1p-126, 3, 2796203 * 0x1p-149},
  };
  for (const Row& r : singles) {
    SCOPED_TRACE(std::to_string(r.a) + " / " + std::to_string(r.b));
    EXPECT_EQ(QuotientToSingle(r.a, r.b), static_cast<float>(r.expected));
  }
}

TEST(Extended, AddToDoubleRoundsTwice) {
  // 1 + (2^-53 + 2^-105): 64 bits keep 1 + 2^-53, the midpoint between 1 and
  // the next double, which goes to the even 1. Rounded once the sum would be
  // 1 + 2^-52.
  const double b = 0x1.0000000000001p-53;
  const Binary wide = RoundBits((U128{1} << 105) + (U128{1} << 52) + 1, 1, -105, 64);
  const double expected = ToDouble(RoundBits(wide.m, 1, wide.e, 53));
  EXPECT_EQ(expected, 1.0);
  EXPECT_EQ(AddToDouble(1.0, b), 1.0);
  EXPECT_EQ(AddToDouble(b, 1.0), 1.0);
  EXPECT_EQ(AddToDouble(-1.0, -b), -1.0);
  // With 2^-63 in place of 2^-105 the 64 bits keep a bit above the
  // midpoint, and the sum goes up.
  const Binary kept = RoundBits((U128{1} << 63) + (U128{1} << 10) + 1, 1, -63, 64);
  EXPECT_EQ(ToDouble(RoundBits(kept.m, 1, kept.e, 53)), 1.0 + 0x1p-52);
  EXPECT_EQ(AddToDouble(1.0, 0x1.004p-53), 1.0 + 0x1p-52);
}

TEST(Extended, DivisionByZeroFails) {
  EXPECT_EQ(FailureOf([] { QuotientToDouble(1, 0); }), "Division by zero");
  EXPECT_EQ(FailureOf([] { QuotientToDouble(0, 0); }), "Division by zero");
  EXPECT_EQ(FailureOf([] { QuotientToDouble(1, -0.0); }), "Division by zero");
  EXPECT_EQ(FailureOf([] { QuotientToSingle(1, 0); }), "Division by zero");
  EXPECT_EQ(FailureOf([] { QuotientToSingle(0, 0); }), "Division by zero");
}

TEST(Extended, OverflowFails) {
  const std::string overflow = "Overflow: a result is too large";
  EXPECT_EQ(FailureOf([] { AddToDouble(DBL_MAX, DBL_MAX); }), overflow);
  // DBL_MAX plus half its last place is the midpoint to 2^1024, which goes
  // to the even neighbour, 2^1024; a quarter of it rounds back to DBL_MAX.
  EXPECT_EQ(FailureOf([] { AddToDouble(DBL_MAX, 0x1p970); }), overflow);
  EXPECT_EQ(AddToDouble(DBL_MAX, 0x1p969), DBL_MAX);
  EXPECT_EQ(FailureOf([] { QuotientToDouble(1e300, 1e-300); }), overflow);
  EXPECT_EQ(FailureOf([] { QuotientToDouble(-DBL_MAX, 0.5); }), overflow);
  EXPECT_EQ(FailureOf([] { QuotientToSingle(1e39, 1); }), overflow);
  EXPECT_EQ(FailureOf([] { QuotientToSingle(-1e20, 1e-20); }), overflow);
  // The largest single survives; the midpoint above it does not.
  EXPECT_EQ(QuotientToSingle(FLT_MAX, 1), FLT_MAX);
  EXPECT_EQ(FailureOf([] { QuotientToSingle(0x1.ffffffp127, 1); }), overflow);
}

}  // namespace
}  // namespace quillmar
