#include "text/number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>

#include "testing/failure_text.h"
#include "text/failure.h"

namespace quillmar {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

struct SingleCase {
  float value;
  const char* text;
};

TEST(Number, SingleText) {
  const SingleCase cases[] = {
      // Zero is a blank and one digit, whatever its sign.
      {0.0f, " 0"},
      {-0.0f, " 0"},
      // Whole numbers have no point; fractions no 0 before the point.
      {42.0f, " 42"},
      {-42.0f, "-42"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {1.1f, " 1.1"},
      // 0.1 is held as 0.100000001490116...: its 16 digits 1000000014901161 are
      // cut to 7, and the 8th digit (0) leaves them as they are.
      {0.1f, " .1"},
      {0.3f, " .3"},
      // 2/3 is held as .66666668...: the 8th digit 8 raises the 7th.
      {2.0f / 3.0f, " .6666667"},
      // 0.13 is held as .1299999952...: the raise carries through the nines.
      {0.13f, " .13"},
      // Half up on the 8th digit, even when the 7th is even: 1234562.5 and
      // 123456.25 are held exactly, so their 8th digit is exactly 5.
      {1234562.5f, " 1234563"},
      {-1234562.5f, "-1234563"},
      {123456.25f, " 123456.3"},
      {999999.5f, " 999999.5"},
      // Seven digits before the point stay plain; the eighth brings the exponent.
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {1000000.0f, " 1000000"},
      {10000000.0f, " 1E+07"},
      {-10000000.0f, "-1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {-12345678.0f, "-1.234568E+07"},
      {16777216.0f, " 1.677722E+07"},
      // The last digit may stand 7 places after the point, not 8: 1.2E-06 and
      // 1E-07 are plain, 1.5E-07 (8 places) and .01234567 (8 places) are not.
      {0.1234567f, " .1234567"},
      {0.0000012f, " .0000012"},
      {0.0000001f, " .0000001"},
      {0.00000015f, " 1.5E-07"},
      {0.01234567f, " 1.234567E-02"},
      {-0.01234567f, "-1.234567E-02"},
      // 1E-08 is held as 9.99999993922529E-09: the raise carries into a new
      // leading digit, which moves the exponent.
      {0.00000001f, " 1E-08"},
      // 0x1.9f623cp-107 has the 16 digits 9999999502738311 x 10^-33: the 8th
      // digit 5 carries through all seven nines.
      {0x1.9f623cp-107f, " 1E-32"},
      {-0x1.9f623cp-107f, "-1E-32"},
      {123.4567f, " 123.4567"},
      // The ends of single range: the largest, the smallest normal, the
      // smallest denormal.
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_MAX, "-3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},
      {0x1p-149f, " 1.401298E-45"},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SingleText(c.value), c.text);
  }
  // Whole numbers below 10^7 take a short way; the digits of the same double
  // must come out of it.
  for (long m = 1; m < 10000000; m += m < 2000 ? 1 : 9973) {
    for (const float v : {static_cast<float>(m), -static_cast<float>(m)}) {
      SCOPED_TRACE(m);
      ASSERT_EQ(SingleText(v), DoubleText(v));
    }
  }
}

struct DoubleCase {
  double value;
  const char* text;
};

TEST(Number, DoubleText) {
  const DoubleCase cases[] = {
      {0.0, " 0"},
      {-0.0, " 0"},
      {42.0, " 42"},
      {0.5, " .5"},
      {-0.25, "-.25"},
      // A double keeps 16 digits: 0.1 + 0.2 is .30000000000000004, whose 17th
      // digit is dropped; 2/3 rounds its 16th digit down, 1/3 keeps it.
      {0.1, " .1"},
      {0.1 + 0.2, " .3"},
      {1.0 / 3.0, " .3333333333333333"},
      {2.0 / 3.0, " .6666666666666666"},
      {-2.0 / 3.0, "-.6666666666666666"},
      // Single-precision limits do not apply.
      {12345678.0, " 12345678"},
      {10000000.0, " 10000000"},
      {0.00000001, " .00000001"},
      // Sixteen digits before the point stay plain; seventeen bring D+16.
      {1000000000000000.0, " 1000000000000000"},
      {1234567890123456.0, " 1234567890123456"},
      {9007199254740992.0, " 9007199254740992"},
      {10000000000000000.0, " 1D+16"},
      {12345678901234560.0, " 1.234567890123456D+16"},
      // 12345678901234567 is held as ...568: the 17th digit raises the 16th.
      {12345678901234567.0, " 1.234567890123457D+16"},
      {-12345678901234567.0, "-1.234567890123457D+16"},
      // 1E+23 is held as 99999999999999991611392.
      {1e23, " 9.999999999999999D+22"},
      // The last digit may stand 16 places after the point, not 17.
      {0.1234567890123456, " .1234567890123456"},
      {0.0123456789012345, " .0123456789012345"},
      {0.01234567890123456, " 1.234567890123456D-02"},
      {0.0000000000000001, " .0000000000000001"},
      {0.00000000000000015, " 1.5D-16"},
      // Exponents of three digits.
      {1e100, " 1D+100"},
      {-2.5e200, "-2.5D+200"},
      {1.5e-300, " 1.5D-300"},
      {DBL_MAX, " 1.797693134862316D+308"},
      {0x1p-1074, " 4.940656458412465D-324"},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DoubleText(c.value), c.text);
  }
}

TEST(Number, PrintedNumbersEndWithABlank) {
  EXPECT_EQ(PrintedSingle(42.0f), " 42 ");
  EXPECT_EQ(PrintedSingle(-0.25f), "-.25 ");
  EXPECT_EQ(PrintedSingle(12345678.0f), " 1.234568E+07 ");
  EXPECT_EQ(PrintedSingle(0.0f), " 0 ");
}

struct DigitsCase {
  double value;
  const char* digits;
  int exp10;
  bool negative;
};

TEST(Number, SixteenDigits) {
  const DigitsCase cases[] = {
      {0.0, "0000000000000000", 0, false},
      {-0.0, "0000000000000000", 0, false},
      {1.0, "1000000000000000", 0, false},
      {-2.5, "2500000000000000", 0, true},
      {123.0, "1230000000000000", 2, false},
      // A single's value exactly as held: 0.100000001490116119...
      {static_cast<double>(0.1f), "1000000014901161", -1, false},
      // Rounded to the nearest, not cut: .666...663 and 1E+23 held as 9.99...916E+22.
      {2.0 / 3.0, "6666666666666666", -1, false},
      {1e23, "9999999999999999", 22, false},
      {DBL_MAX, "1797693134862316", 308, false},
      {0x1p-1074, "4940656458412465", -324, false},
  };
  for (const DigitsCase& c : cases) {
    SCOPED_TRACE(c.digits);
    const Digits16 d = SixteenDigits(c.value);
    EXPECT_EQ(d.digits, c.digits);
    EXPECT_EQ(d.exp10, c.exp10);
    EXPECT_EQ(d.negative, c.negative);
  }
}

struct ValCase {
  const char* text;
  double value;
};

TEST(Number, Val) {
  const ValCase cases[] = {
      // No number at all gives 0.
      {"", 0},
      {".", 0},
      {"-", 0},
      {"+", 0},
      {"abc", 0},
      {"E5", 0},
      {" ", 0},
      // Sign, point, leading zeros.
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"-.25", -0.25},
      {".5", 0.5},
      {"5.", 5},
      {"0.05", 0.05},
      {"-0", 0},
      {"000.000", 0},
      // Blanks, tabs, CR and LF are ignored wherever they stand: before the
      // sign, between sign and digits, between digits, around the point and
      // inside the exponent.
      {"  12", 12},
      {"1 2 3", 123},
      {"\t-\r4\n5", -45},
      {" - 1 . 5 ", -1.5},
      {"1 E 2", 100},
      {"1E - 2", 0.01},
      {"1E+ 0 2", 100},
      // Exponents: E or D in either case, with or without a sign.
      {"1E2", 100},
      {"1e2", 100},
      {"1D2", 100},
      {"1d-2", 0.01},
      {"1E+2", 100},
      {"2.5E-1", 0.25},
      {".5e1", 5},
      {"1.E5", 100000},
      {"-.5D-1", -0.05},
      {"1E05", 100000},
      // Reading stops at the first character that cannot continue.
      {"12abc", 12},
      {"1.5.3", 1.5},
      {"1E", 1},
      {"1E+", 1},
      {"1E-", 1},
      {"1E+-5", 1},
      {"1e5x7", 100000},
      {"--5", 0},
      {"3-4", 3},
      {"7,5", 7},
      // Digit strings past 15 and past 800 digits are still rounded correctly:
      // 9007199254740993 is the midpoint between two doubles and goes to the
      // even one; any nonzero digit after it, however far, goes up.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993.0000000000000000000001", 9007199254740994.0},
      {"9007199254740995", 9007199254740996.0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"0.1", 0.1},
      {"1E23", 1e23},
      {"1E22", 1e22},
      {"2.2250738585072011E-308", 2.2250738585072011e-308},
      {"1.7976931348623157E308", DBL_MAX},
      // Just below the midpoint between DBL_MAX and 2^1024: still in range.
      {"1.7976931348623158E308", DBL_MAX},
      // Underflow gives 0 or a denormal, never a failure. Half the smallest
      // denormal is 2.4703282292062327208...E-324.
      {"4.9406564584124654E-324", 0x1p-1074},
      {"2.4703282292062328E-324", 0x1p-1074},
      {"2.4703282292062327E-324", 0},
      {"1E-310", 1e-310},
      {"1E-400", 0},
      {"-1E-400", 0},
      {"1E-99999999", 0},
      {"0E99999999", 0},
  };
  for (const ValCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Val(c.text), c.value);
    double value = -1;
    EXPECT_TRUE(ReadNumber(c.text, value));
    EXPECT_EQ(value, c.value);
  }
}

TEST(Number, ValOfVeryLongDigitStrings) {
  // 9007199254740993 followed by 1000 zeros after the point and then a 1: the
  // 1 lies far past the digits kept and must still push the value up.
  const std::string tail(1000, '0');
  EXPECT_EQ(Val("9007199254740993." + tail + "1"), 9007199254740994.0);
  EXPECT_EQ(Val("9007199254740993." + tail), 9007199254740992.0);
  // 300 digits before the point: 1E+299.
  EXPECT_EQ(Val("1" + std::string(299, '0')), 1e299);
  // 400 zeros after the point, then digits: 1.5E-401, below double range.
  EXPECT_EQ(Val("." + std::string(400, '0') + "15"), 0);
  // 320 zeros after the point, then 1: 1E-321, a denormal.
  EXPECT_EQ(Val("." + std::string(320, '0') + "1"), 1e-321);
  // Leading zeros do not count towards the size of the number.
  EXPECT_EQ(Val(std::string(500, '0') + "25"), 25);
}

TEST(Number, ValOverflowFails) {
  const char* const cases[] = {
      "1E400",
      "-1E309",
      "1D+999999999",
      // Just above the midpoint between DBL_MAX and 2^1024.
      "1.7976931348623159E308",
      "18E307",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Val(text), Failure);
    EXPECT_TRUE(StartsWith(FailureOf([&] { Val(text); }), "Overflow"));
    double value = 0;
    EXPECT_FALSE(ReadNumber(text, value));
  }
  // 310 digits: 1E+309.
  const std::string big = "1" + std::string(309, '0');
  EXPECT_TRUE(StartsWith(FailureOf([&] { Val(big); }), "Overflow"));
}

struct FitsCase {
  double value;
  bool fits;
};

TEST(Number, FitsSingle) {
  const FitsCase cases[] = {
      {0, true},
      {1e-50, true},
      {FLT_MAX, true},
      {-FLT_MAX, true},
      // Up to the midpoint between FLT_MAX and 2^128 a value rounds down to
      // FLT_MAX; the midpoint itself goes to the even neighbour, 2^128.
      {0x1.fffffefffffffp127, true},
      {-0x1.fffffefffffffp127, true},
      {0x1.ffffffp127, false},
      {-0x1.ffffffp127, false},
      {1e39, false},
      {DBL_MAX, false},
  };
  for (const FitsCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FitsSingle(c.value), c.fits);
  }
}

struct ToSingleCase {
  double value;
  float single;
};

TEST(Number, ToSingle) {
  const ToSingleCase cases[] = {
      {0.1, 0.1f},
      {-2.5, -2.5f},
      {FLT_MAX, FLT_MAX},
      {0x1.fffffefffffffp127, FLT_MAX},
      {-0x1.fffffefffffffp127, -FLT_MAX},
      // Underflow is not a failure.
      {1e-50, 0.0f},
      {0x1p-149, 0x1p-149f},
  };
  for (const ToSingleCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToSingle(c.value), c.single);
  }
  for (double v : {0x1.ffffffp127, -0x1.ffffffp127, 1e39, DBL_MAX}) {
    SCOPED_TRACE(v);
    EXPECT_TRUE(StartsWith(FailureOf([&] { ToSingle(v); }), "Overflow"));
  }
}

struct ValSingleCase {
  const char* text;
  float value;
};

TEST(Number, ValSingle) {
  const ValSingleCase cases[] = {
      {"0.1", 0.1f},
      {"-42", -42.0f},
      {"", 0.0f},
      {"3.4028235E38", FLT_MAX},
      {"-3.4028235E+38", -FLT_MAX},
      {"1E-46", 0.0f},
      // The text is read as a double first and then narrowed: the double is
      // exactly 1 + 2^-24, the midpoint between 1 and the next single, which
      // goes to the even 1. Read straight to single it would round up.
      {"1.0000000596046448", 1.0f},
  };
  for (const ValSingleCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValSingle(c.text), c.value);
  }
  // Beyond the midpoint between FLT_MAX and 2^128, and beyond double range.
  for (const char* text : {"3.4028236E38", "-3.4028236E38", "1E39", "1E400"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(StartsWith(FailureOf([&] { ValSingle(text); }), "Overflow"));
  }
}

struct WholeCase {
  double value;
  int whole;
};

TEST(Number, WholeNumber) {
  const WholeCase cases[] = {
      {0, 0},
      {7, 7},
      {-7, -7},
      {3.49, 3},
      {3.51, 4},
      {-3.51, -4},
      // Halves go to the even neighbour.
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      // The ends of 16-bit range; -32768.5 goes to the even -32768.
      {32767, 32767},
      {32767.4, 32767},
      {-32768, -32768},
      {-32768.5, -32768},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(WholeNumber(c.value), c.whole);
  }
  // 32767.5 goes to the even 32768, out of range; -32768.6 to -32769.
  for (double v : {32767.5, 32768.0, -32768.6, -32769.0, 1e10, -1e10}) {
    SCOPED_TRACE(v);
    EXPECT_THROW(WholeNumber(v), Failure);
    EXPECT_TRUE(StartsWith(FailureOf([&] { WholeNumber(v); }), "Overflow"));
  }
}

}  // namespace
}  // namespace quillmar
