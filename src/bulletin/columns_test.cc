#include "bulletin/columns.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(FiveColumnCount, RoundsAndRightAligns) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0, "    0"},
      {3, "    3"},
      {12, "   12"},
      {99999, "99999"},
      // Halves round away from zero.
      {0.5, "    1"},
      {2.5, "    3"},
      {2.4, "    2"},
      {-2.5, "   -3"},
      {-3, "   -3"},
      {-1234, "-1234"},
      // Too wide: written in full after "%".
      {100000, "%100000"},
      {99999.5, "%100000"},
      {-12345, "%-12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(FiveColumnCount(c.v), c.text);
  }
}

TEST(FiveColumnDecimal, RoundsTheSixteenDigitsToOneDecimal) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0, "  0.0"},
      {0.5, "  0.5"},
      {0.04, "  0.0"},
      {0.05, "  0.1"},
      {0.25, "  0.3"},
      {7.25, "  7.3"},
      {12.0 / 7, "  1.7"},
      // 0.15 lies just below 0.15 in double precision but reads
      // 0.1500000000000000 in 16 digits.
      {3.0 / 20, "  0.2"},
      // Single-precision quotients keep their own digits: 0.3499999940...
      // and 0.4499999880...
      {static_cast<double>(7.0f / 20.0f), "  0.3"},
      {static_cast<double>(9.0f / 20.0f), "  0.4"},
      // Rounding that carries into a new digit.
      {0.96, "  1.0"},
      {9.96, " 10.0"},
      {99.96, "100.0"},
      {999.94, "999.9"},
      // Too wide: written in full after "%".
      {999.95, "%1000.0"},
      {100000, "%100000.0"},
      // The "-" stands before the first digit, inside the five columns.
      {-0.5, " -0.5"},
      {-7.25, " -7.3"},
      {-12.34, "-12.3"},
      {-999.9, "%-999.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(FiveColumnDecimal(c.v), c.text);
  }
}

}  // namespace
}  // namespace quillmar
