#include "doors/figure.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Whatever form a figure keeps, its text is the number-to-text form of the
// value stored, and its value is that text read back.

TEST(Figure, DoubleTextAndReadBack) {
  const struct {
    double v;
    const char* text;
    double value;
  } cases[] = {
      {0, " 0", 0},
      {12, " 12", 12},
      {-3, "-3", -3},
      {0.5, " .5", 0.5},
      {-0.25, "-.25", -0.25},
      {123456789012, " 123456789012", 123456789012},
      // Sixteen digits still stand plain; seventeen take the exponent form.
      {1e15, " 1000000000000000", 1e15},
      {1e16, " 1D+16", 1e16},
      // The value is what the 16-digit text reads back as, not the sum held.
      {0.1 + 0.2, " .3", 0.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Figure f;
    SetDouble(f, c.v);
    EXPECT_EQ(FigureText(f), c.text);
    EXPECT_EQ(f.value, c.value);
  }
}

TEST(Figure, SingleTextAndReadBack) {
  const struct {
    float v;
    const char* text;
    double value;
  } cases[] = {
      {5, " 5", 5},
      {9999999, " 9999999", 9999999},
      {1e7f, " 1E+07", 1e7},
      {12345678, " 1.234568E+07", 12345680},
      // 0.1 in single precision is 0.100000001490116...; seven digits give .1.
      {0.1f, " .1", 0.1},
      {-2.5f, "-2.5", -2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Figure f;
    SetSingle(f, c.v);
    EXPECT_EQ(FigureText(f), c.text);
    EXPECT_EQ(f.value, c.value);
  }
}

TEST(Figure, TextIsKeptAsIs) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0}, {"0", 0}, {" 7", 7}, {"abc", 0}, {" 1.5D+02", 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Figure f;
    SetText(f, c.text);
    EXPECT_EQ(FigureText(f), c.text);
    EXPECT_EQ(f.value, c.value);
  }
}

TEST(Figure, EachStoreReplacesTheLast) {
  Figure f;
  SetText(f, "abc");
  SetDouble(f, 4);
  EXPECT_EQ(FigureText(f), " 4");
  SetSingle(f, 12345678);
  EXPECT_EQ(FigureText(f), " 1.234568E+07");
  SetDouble(f, 2);
  EXPECT_EQ(FigureText(f), " 2");
  EXPECT_EQ(f.value, 2);
  SetText(f, "");
  EXPECT_EQ(FigureText(f), "");
  EXPECT_EQ(f.value, 0);
}

}  // namespace
}  // namespace quillmar
